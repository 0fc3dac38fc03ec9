// Extraction of zip archives: folders, overwriting, masks, damaged archives, hostile entries.
#include "platform/zip_extract.h"

#include "tests/platform/zip_builder.h"
#include "tests/support/test_context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using testing::Contains;
using testing::HasSubstr;

// Builds small archives with ZipBuilder, extracts them with _unZip into "dest" under the temporary
// folder, and compares the return value, the files, the reported messages and the log. The return
// value is the number of files written, a negated libzip error code, or kUnzipEntriesRefused when
// some entries were turned away but the rest was extracted. Messages pile up in the fixture over
// all calls of one test. Several tests also count the files in a folder, to show that no temporary
// file stays behind.
class UnZipTest : public testing::Test {
  protected:
    std::string archive() const { return t.dir.file("archive.zip"); }
    fs::path destination() const { return t.dir.path() / "dest"; }
    std::string dest(const std::string &name) const { return (destination() / name).string(); }

    int unzip(const std::string &mask = "*.*", const std::string &password = "")
    {
        // The empty braces leave out the progress callback; the last argument receives each
        // message with its code.
        return _unZip(t.ctx, archive(), destination().string(), mask, password, {},
                      [this](int code, const std::string &text) { messages.emplace_back(code, text); });
    }

    test::TestContext t;
    std::vector<std::pair<int, std::string>> messages;
};

TEST_F(UnZipTest, RecreatesStoredFoldersAndCountsFiles)
{
    std::string large(200 * 1024, '\0');
    // The bytes run through all values, zero included, so content treated as text or as a C string
    // would come out changed.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    // The time comes first because it applies only to entries added later. It differs from the
    // builder's default.
    ASSERT_TRUE(test::ZipBuilder()
                    .modified(1600000000)
                    .file("a.txt", "alfa")
                    .folder("empty/")
                    .file("sub/b.txt", "beta")
                    .file("sub/deeper/c.bin", large)
                    .write(archive()));

    // Four entries, but the folder is not counted.
    EXPECT_EQ(unzip(), 3);

    EXPECT_EQ(readFile(dest("a.txt")), "alfa");
    EXPECT_EQ(readFile(dest("sub/b.txt")), "beta");
    EXPECT_EQ(readFile(dest("sub/deeper/c.bin")), large);
    EXPECT_TRUE(fs::is_directory(dest("empty")));
    // File times use a clock of their own, so they are converted before the comparison in seconds.
    // Zip's basic time field has steps of two seconds; the even 1600000000 passes through it
    // unchanged.
    const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(dest("a.txt")));
    EXPECT_EQ(std::chrono::system_clock::to_time_t(written), 1600000000);
    EXPECT_TRUE(messages.empty());
}

TEST_F(UnZipTest, OverwritesExistingFilesWithoutAsking)
{
    ASSERT_TRUE(test::ZipBuilder().file("sub/a.txt", "new").write(archive()));
    fs::create_directories(destination() / "sub");
    // Longer than the new content, so writing over it without cutting it off would leave a tail.
    writeFile(dest("sub/a.txt"), "old and longer");
    // An ordinary user cannot open this file for writing, so the old file has to be replaced or
    // made writable first.
    fs::permissions(dest("sub/a.txt"), fs::perms::owner_read);

    EXPECT_EQ(unzip(), 1);

    EXPECT_EQ(readFile(dest("sub/a.txt")), "new");
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(destination() / "sub"), fs::directory_iterator()), 1);
}

TEST_F(UnZipTest, LongestNamesAreWrittenAndFilesBesideThemStay)
{
    const std::string longest = std::string(251, 'n') + ".txt"; // 255 bytes, the limit of a name
    // A temporary name made by adding to this one would pass the limit, so it cannot be derived
    // that way.
    ASSERT_TRUE(test::ZipBuilder().file(longest, "long").file("a.txt", "new").write(archive()));
    fs::create_directories(destination());
    // Files that bear a temporary's name belong to someone else.
    const std::vector<std::string> bystanders = {"a.txt.zunatmp", "~zuna0.tmp"};
    for (const std::string &name : bystanders)
        writeFile(dest(name), "keep");

    EXPECT_EQ(unzip(), 2);

    EXPECT_EQ(readFile(dest(longest)), "long");
    EXPECT_EQ(readFile(dest("a.txt")), "new");
    for (const std::string &name : bystanders)
        EXPECT_EQ(readFile(dest(name)), "keep") << name;
    // Two extracted files and two bystanders; a fifth would be a leftover temporary.
    EXPECT_EQ(std::distance(fs::directory_iterator(destination()), fs::directory_iterator()), 4);
}

// "extracted" lists the entries the mask should let through; its length is also the expected
// return value.
struct MaskCase {
    const char *mask;
    std::vector<std::string> extracted;
};

class UnZipMaskTest : public UnZipTest, public testing::WithParamInterface<MaskCase> {};

TEST_P(UnZipMaskTest, ExtractsOnlyMatchingEntries)
{
    const std::vector<std::string> names = {"a.txt", "B.TXT", "c.bin", "sub/d.txt", "README"};
    test::ZipBuilder builder;
    for (const std::string &name : names)
        builder.file(name, name);
    ASSERT_TRUE(builder.write(archive()));

    // A mask that fits nothing gives 0, which is no error.
    EXPECT_EQ(unzip(GetParam().mask), static_cast<int>(GetParam().extracted.size()));

    for (const std::string &name : names) {
        // Entries outside the mask are checked too: they must not exist.
        const bool wanted = std::ranges::find(GetParam().extracted, name) != GetParam().extracted.end();
        EXPECT_EQ(fs::exists(dest(name)), wanted) << name;
    }
}

// "*.txt" also takes "B.TXT", as case does not count, and "sub/d.txt", as the star crosses the
// slash.
const MaskCase kMaskCases[] = {
    {"*.*", {"a.txt", "B.TXT", "c.bin", "sub/d.txt", "README"}},
    {"*.txt", {"a.txt", "B.TXT", "sub/d.txt"}},
    {"?.bin", {"c.bin"}},
    {"sub/*", {"sub/d.txt"}},
    {"*.dat", {}},
};

INSTANTIATE_TEST_SUITE_P(Masks, UnZipMaskTest, testing::ValuesIn(kMaskCases));

TEST_F(UnZipTest, ArchiveThatIsNoZipGivesNegativeCodeAndWritesNothing)
{
    writeFile(archive(), std::string(4096, 'x'));

    // Error codes are negated to keep them apart from file counts: libzip's 19 comes back as -19,
    // while the message shows 19.
    EXPECT_EQ(unzip(), -ZIP_ER_NOZIP);

    // The archive has to be opened before the destination is created.
    EXPECT_FALSE(fs::exists(destination()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, -ZIP_ER_NOZIP);
    EXPECT_EQ(messages[0].second, "vq_lib._unZip Chyba 19 Not a zip archive (" + archive() + ")");
    EXPECT_THAT(t.runLogTexts(), Contains(messages[0].second));
}

TEST_F(UnZipTest, MissingArchiveGivesNegativeCode)
{
    EXPECT_EQ(unzip(), -ZIP_ER_NOENT);
}

TEST_F(UnZipTest, DamagedEntryStopsAndLeavesTheOldFile)
{
    const std::string content = "DATA-DATA-DATA-DATA-DATA";
    // Stored without compression, so the content can be found and changed in the archive's bytes
    // below.
    ASSERT_TRUE(test::ZipBuilder().stored("a.txt", content).write(archive()));
    std::string bytes = readFile(archive());
    const auto at = bytes.find(content);
    ASSERT_NE(at, std::string::npos);
    // "DATA-" becomes "DAT!-". The length stays the same, so only the checksum can tell.
    bytes[at + 3] = '!';
    writeFile(archive(), bytes);
    fs::create_directories(destination());
    writeFile(dest("a.txt"), "old");

    // The checksum is known to be wrong only after the last byte is read. The old file survives
    // only if the new content is kept apart until then.
    EXPECT_EQ(unzip(), -ZIP_ER_CRC);

    EXPECT_EQ(readFile(dest("a.txt")), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(destination()), fs::directory_iterator()), 1);
}

TEST_F(UnZipTest, RefusesHostileEntriesAndExtractsTheRest)
{
    const std::vector<std::string> hostile = {"/tmp/zuna-unzip-absolute.txt",
                                              "C:\\zuna-win.txt",
                                              "C:zuna-drive.txt",
                                              "\\\\server\\share\\x.txt",
                                              "../up.txt",
                                              "sub/../../up2.txt",
                                              "sub\\..\\..\\up3.txt",
                                              ".. /up4.txt",
                                              "link"};
    test::ZipBuilder builder;
    builder.file("ok.txt", "fine");
    // Stops before the last name, because "link" has to be added as a symbolic link and not as a
    // plain file.
    for (std::size_t i = 0; i + 1 < hostile.size(); ++i)
        builder.file(hostile[i], "evil");
    builder.link("link", "/etc/passwd");
    ASSERT_TRUE(builder.write(archive()));

    // One file was extracted, yet the refusals decide the return value and the count of 1 is not
    // given.
    EXPECT_EQ(unzip(), kUnzipEntriesRefused);

    EXPECT_EQ(readFile(dest("ok.txt")), "fine");
    EXPECT_FALSE(fs::exists("/tmp/zuna-unzip-absolute.txt"));
    EXPECT_FALSE(fs::exists(t.dir.path() / "up.txt"));
    EXPECT_FALSE(fs::exists(t.dir.path() / "up2.txt"));
    EXPECT_FALSE(fs::exists(t.dir.path() / "up3.txt"));
    // symlink_status looks at the link itself. A plain exists would follow it to /etc/passwd and
    // say nothing about the link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest("link"))));
    const std::vector<std::string> expected = {
        "vq_lib._unZip Odmítnuta položka /tmp/zuna-unzip-absolute.txt - absolutní cesta",
        "vq_lib._unZip Odmítnuta položka C:\\zuna-win.txt - absolutní cesta",
        "vq_lib._unZip Odmítnuta položka C:zuna-drive.txt - absolutní cesta",
        "vq_lib._unZip Odmítnuta položka \\\\server\\share\\x.txt - absolutní cesta",
        "vq_lib._unZip Odmítnuta položka ../up.txt - cesta mimo cílovou složku",
        "vq_lib._unZip Odmítnuta položka sub/../../up2.txt - cesta mimo cílovou složku",
        "vq_lib._unZip Odmítnuta položka sub\\..\\..\\up3.txt - cesta mimo cílovou složku",
        "vq_lib._unZip Odmítnuta položka .. /up4.txt - cesta mimo cílovou složku",
        "vq_lib._unZip Odmítnuta položka link - symbolický odkaz",
    };
    // Fatal, since the loop below indexes both lists. One message per refused entry is expected,
    // in archive order.
    ASSERT_EQ(messages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(messages[i].first, kUnzipEntriesRefused);
        EXPECT_EQ(messages[i].second, expected[i]);
    }
    // The log must hold the same texts and nothing else.
    EXPECT_EQ(t.runLogTexts(), expected);
}

TEST_F(UnZipTest, NeverWritesThroughLinksInTheDestination)
{
    const fs::path outside = t.dir.path() / "outside";
    fs::create_directories(outside);
    writeFile(outside / "target.txt", "precious");
    fs::create_directories(destination());
    // The two links are treated differently. This one stands where a folder of the path should be,
    // so "out/x.txt" is refused. The next bears the entry's own name and is replaced by a regular
    // file.
    fs::create_directory_symlink(outside, destination() / "out");
    fs::create_symlink(outside / "target.txt", destination() / "target.txt");
    ASSERT_TRUE(test::ZipBuilder().file("out/x.txt", "evil").file("target.txt", "replaced").write(archive()));

    EXPECT_EQ(unzip(), kUnzipEntriesRefused);

    EXPECT_FALSE(fs::exists(outside / "x.txt"));
    EXPECT_EQ(readFile(outside / "target.txt"), "precious");
    // The content alone would not prove this, because reading through a link gives the target's
    // content.
    EXPECT_FALSE(fs::is_symlink(destination() / "target.txt"));
    EXPECT_EQ(readFile(dest("target.txt")), "replaced");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "vq_lib._unZip Odmítnuta položka out/x.txt - cesta mimo cílovou složku");
}

TEST_F(UnZipTest, PasswordOpensEncryptedEntries)
{
    ASSERT_TRUE(test::ZipBuilder().encrypted("secret.txt", "tajné", "Heslo1").write(archive()));

    // A wrong password and a missing one give different codes. The failing calls come before the
    // right password, so the check for a missing file is not disturbed by an earlier success.
    EXPECT_EQ(unzip("*.*", "Spatne"), -ZIP_ER_WRONGPASSWD);
    EXPECT_FALSE(fs::exists(dest("secret.txt")));
    EXPECT_EQ(unzip("*.*", ""), -ZIP_ER_NOPASSWD);
    EXPECT_EQ(unzip("*.*", "Heslo1"), 1);
    EXPECT_EQ(readFile(dest("secret.txt")), "tajné");
}

TEST_F(UnZipTest, ReportsProgressUpToTheTotal)
{
    ASSERT_TRUE(test::ZipBuilder().file("a.txt", std::string(100000, 'a')).file("b.txt", "bb").write(archive()));
    std::vector<UnzipProgress> events;

    EXPECT_EQ(_unZip(t.ctx, archive(), destination().string(), "*.*", "",
                     [&](const UnzipProgress &p) { events.push_back(p); }),
              2);

    // With two entries, three events mean that at least one entry reported more than once. The
    // check is fatal because front and back need a list that is not empty.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().entry, "a.txt");
    EXPECT_EQ(events.back().entry, "b.txt");
    // The entry count starts again with each file: 2 for "b.txt", while the total reaches 100000 +
    // 2 = 100002.
    EXPECT_EQ(events.back().entryDone, 2u);
    EXPECT_EQ(events.back().totalDone, 100002u);
    EXPECT_EQ(events.back().totalSize, 100002u);
}

TEST_F(UnZipTest, WritesEntryAndExitLines)
{
    // Must be set before unzipping, or the lines compared below would not be expected in the log.
    // The entry line names the archive; the exit line does not.
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    ASSERT_TRUE(test::ZipBuilder().file("a.txt", "a").write(archive()));

    unzip();

    const std::vector<std::string> expected = {"Z funkce vq_lib._unZip FileName: " + archive(),
                                               "K funkce vq_lib._unZip"};
    EXPECT_EQ(t.runLogTexts(), expected);
}

} // namespace
} // namespace zuna
