// The trial copy's name, space check and statements, with hostile names.
#include "engine/copies/trial_copy.h"

#include <gtest/gtest.h>

namespace zuna::trial {
namespace {

// Checks the pure functions behind a trial copy: choosing a free name, deciding whether the copy
// fits on the disk, and building the backup, restore and drop statements. No server is involved;
// lists of names and ServerFile records go in, and names, sizes or SQL text come out. The copy's
// name appears in bracketed identifiers, string literals and file names, and each of these has its
// own rules for special characters.
TEST(TrialCopyName, FirstNameNoDatabaseHasRegardlessOfCase)
{
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    } cases[] = {
        {{"Firma"}, "Firma_ZKOUSKA"},
        {{"Firma", "FIRMA_zkouska"}, "Firma_ZKOUSKA_2"},
        {{"Firma", "Firma_ZKOUSKA", "firma_zkouska_2"}, "Firma_ZKOUSKA_3"},
        {{"Firma", "Firma_ZKOUSKA_2"}, "Firma_ZKOUSKA"},
    };
    // In the last case _2 is taken but the plain suffix is free, so the search starts from the
    // plain name and does not continue after the highest number.
    for (const Case &c : cases)
        EXPECT_EQ(freeCopyName("Firma", c.existing), c.expected);
}

TEST(TrialCopySpace, NeedsTheDatabaseTwiceOnTheDataFilesVolume)
{
    const std::int64_t mb = 1024 * 1024;
    auto files = [&](std::int64_t free) {
        // The database has 40 MB of data and 10 MB of log, so twice its size is 100 MB. The other
        // database's 900 MB does not count, nor does the large free space on the log's volume.
        return std::vector<ServerFile>{{"Jiná", "", "E:\\Jina\\jina.mdf", false, 900 * mb, 1},
                                       {"firma", "", "L:\\Log\\firma.ldf", true, 10 * mb, 999999 * mb},
                                       {"Firma", "", "D:\\Data\\firma.mdf", false, 40 * mb, free}};
    };
    const auto exact = checkSpace("FIRMA", files(100 * mb));
    ASSERT_TRUE(exact);
    EXPECT_TRUE(exact->fits);
    EXPECT_EQ(exact->neededBytes, 100 * mb);
    EXPECT_EQ(exact->dataFolder, "D:\\Data\\");
    EXPECT_FALSE(checkSpace("Firma", files(100 * mb - 1))->fits);
    EXPECT_FALSE(checkSpace("Firma", files(-1))->fits) << "a volume that does not tell its space is not taken";
    // An unknown database gives an empty result, which a caller can tell apart from a copy that
    // does not fit.
    EXPECT_FALSE(checkSpace("Nikde", files(100 * mb)));
}

TEST(TrialCopyStatements, QuoteHostileNamesAndMoveEveryFile)
{
    const std::string copy = "Fi]rma 'Č'_ZKOUSKA";
    const std::vector<ServerFile> inBackup{{"", "data'1", "D:\\Old\\a.mdf", false, 0, -1},
                                           {"", "log;\r\n", "D:\\Old\\a_log.ldf", true, 0, -1}};
    // Logical names keep their characters and are only quoted, since they must match the backup.
    // In file names the apostrophe, CR and LF each become an underscore, so the log's name ends in
    // log;__.ldf.
    EXPECT_EQ(restoreStatement(copy, "D:\\Data\\k'.bak", "D:\\Data\\", inBackup),
              "RESTORE DATABASE [Fi]]rma 'Č'_ZKOUSKA] FROM DISK = N'D:\\Data\\k''.bak' WITH "
              "MOVE N'data''1' TO N'D:\\Data\\Fi]rma _Č__ZKOUSKA_data_1.mdf', "
              "MOVE N'log;\r\n' TO N'D:\\Data\\Fi]rma _Č__ZKOUSKA_log;__.ldf', RECOVERY");
    EXPECT_EQ(backupStatement("Fi]rma 'Č'", "D:\\x.bak"),
              "BACKUP DATABASE [Fi]]rma 'Č'] TO DISK = N'D:\\x.bak' WITH COPY_ONLY, INIT");
    EXPECT_EQ(dropStatements(copy).back(), "DROP DATABASE [Fi]]rma 'Č'_ZKOUSKA]");
    EXPECT_EQ(deleteBackupStatement("D:\\k'.bak"), "EXECUTE master.dbo.xp_delete_file 0, N'D:\\k''.bak'");
}

// A database's name may hold separators and dots: the backup stays in the data folder.
TEST(TrialCopyStatements, BackupFileStaysInTheDataFolder)
{
    EXPECT_EQ(copyBackupPath("zIvuz_Alfa_ZKOUSKA", "/var/opt/mssql/data/"), "/var/opt/mssql/data/zIvuz_Alfa_ZKOUSKA.bak");
    // Separators become underscores while dots stay, so the two parent steps turn into the plain
    // text .._.._ within one file name.
    EXPECT_EQ(copyBackupPath("..\\..\\Windows\\x_ZKOUSKA", "D:\\Data\\"), "D:\\Data\\.._.._Windows_x_ZKOUSKA.bak");
    EXPECT_EQ(copyBackupPath("../../etc/Č'x:_ZKOUSKA", "/data/"), "/data/.._.._etc_Č_x__ZKOUSKA.bak");
}

} // namespace
} // namespace zuna::trial
