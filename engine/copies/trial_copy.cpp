// The trial copy's names and statements.
#include "engine/copies/trial_copy.h"

#include "database/sql_quote.h"
#include "foundation/unicode_case.h"

#include <algorithm>

namespace zuna::trial {

namespace {

// The comparison ignores case, so "zuna_zkouska" on the server blocks "Zuna_ZKOUSKA".
bool taken(const std::string &name, const std::vector<std::string> &existing)
{
    return std::any_of(existing.begin(), existing.end(),
                       [&](const std::string &other) { return equalsFolded(other, name); });
}

// Keeps the trailing separator, because callers append a file name directly; a path without a
// separator gives an empty folder.
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string extensionOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "D:\data.v2\zuna" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot);
}

// A logical name may hold anything; the file name keeps only what every file system takes.
std::string fileNamePart(const std::string &text)
{
    std::string part;
    for (const char c : text) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, so they would
        // count as control characters and become "_".
        const bool control = static_cast<unsigned char>(c) < 0x20; // UTF-8 bytes of Czech letters stay
        part += std::string_view("\\/:*?\"<>|'").find(c) == std::string_view::npos && !control ? c : '_';
    }
    return part;
}

} // namespace

std::string freeCopyName(const std::string &database, const std::vector<std::string> &existing)
{
    const std::string base = database + kCopySuffix;
    if (!taken(base, existing))
        return base;
    // Ends at the first gap, since the list is finite: with _ZKOUSKA, _ZKOUSKA_2 and _ZKOUSKA_4
    // taken, the result ends in _ZKOUSKA_3. isCopyName relies on the count starting at 2.
    for (int n = 2;; ++n) {
        const std::string name = base + "_" + std::to_string(n);
        if (!taken(name, existing))
            return name;
    }
}

std::string masterFilesStatement()
{
    // The size is counted in 8 KB pages. Casting before multiplying matters, as an int product
    // would overflow from 262144 pages (2 GB).
    return "SELECT DB_NAME(f.database_id) AS Nazev, f.type AS Typ, CAST(f.size AS bigint) * 8192 AS Velikost, "
           "f.physical_name AS Soubor, CAST(v.available_bytes AS bigint) AS Volne FROM sys.master_files f "
           "CROSS APPLY sys.dm_os_volume_stats(f.database_id, f.file_id) v";
}

std::optional<SpaceCheck> checkSpace(const std::string &database, const std::vector<ServerFile> &files)
{
    SpaceCheck check;
    bool found = false;
    for (const ServerFile &file : files) {
        if (!equalsFolded(file.database, database))
            continue;
        // Log files count too: 10 GB of data and 2 GB of log need 24 GB.
        check.neededBytes += 2 * file.bytes;
        // Only the first data file on the list sets the folder and the free space; volumes of
        // later files are not looked at.
        if (!found && !file.log) {
            found = true;
            check.freeBytes = file.volumeFreeBytes;
            check.dataFolder = folderOf(file.physicalName);
        }
    }
    if (!found)
        return std::nullopt;
    // Unknown free space (-1) never fits, whatever the size needed.
    check.fits = check.freeBytes >= 0 && check.freeBytes >= check.neededBytes;
    return check;
}

std::string backupStatement(const std::string &database, const std::string &backupPath)
{
    // COPY_ONLY leaves the database's own differential backup base untouched; INIT overwrites
    // backup sets already in the file.
    return "BACKUP DATABASE " + quoteIdentifier(database) + " TO DISK = N" + quoteLiteral(backupPath) +
           " WITH COPY_ONLY, INIT";
}

std::string fileListStatement(const std::string &backupPath)
{
    return "RESTORE FILELISTONLY FROM DISK = N" + quoteLiteral(backupPath);
}

// The folder must end with its separator. For copy Zuna_ZKOUSKA, folder D:\data\, logical name
// Zuna_log and original E:\sql\zuna.ldf the result is D:\data\Zuna_ZKOUSKA_Zuna_log.ldf.
std::string copyPhysicalName(const std::string &copy, const std::string &folder, const ServerFile &file)
{
    return folder + fileNamePart(copy + "_" + file.logicalName) + extensionOf(file.physicalName);
}

bool namedAsCopyFile(const std::string &copy, const ServerFile &file)
{
    // Rebuilds the name and compares it exactly, case included. Dropping a leftover copy depends
    // on this match, so a changed naming rule would leave earlier copies unrecognised.
    return copyPhysicalName(copy, folderOf(file.physicalName), file) == file.physicalName;
}

std::string copyBackupPath(const std::string &copy, const std::string &folder)
{
    return folder + fileNamePart(copy) + ".bak";
}

std::string restoreStatement(const std::string &copy, const std::string &backupPath, const std::string &folder,
                             const std::vector<ServerFile> &backupFiles)
{
    std::string sql = "RESTORE DATABASE " + quoteIdentifier(copy) + " FROM DISK = N" + quoteLiteral(backupPath) + " WITH ";
    // Without MOVE the restore would aim at the original database's own files. Each entry ends
    // with a comma, so RECOVERY can close the list even when it is empty.
    for (const ServerFile &file : backupFiles)
        sql += "MOVE N" + quoteLiteral(file.logicalName) + " TO N" + quoteLiteral(copyPhysicalName(copy, folder, file)) +
               ", ";
    return sql + "RECOVERY";
}

std::vector<std::string> dropStatements(const std::string &copy)
{
    // The order matters: DROP DATABASE fails while sessions use the copy, so the first statement
    // ends them and rolls back their open work.
    return {"ALTER DATABASE " + quoteIdentifier(copy) + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE",
            "DROP DATABASE " + quoteIdentifier(copy)};
}

std::string deleteBackupStatement(const std::string &backupPath)
{
    return "EXECUTE master.dbo.xp_delete_file 0, N" + quoteLiteral(backupPath);
}

} // namespace zuna::trial
