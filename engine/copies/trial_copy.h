// The statements and names of a trial reinstall's copy: the free name beside the database,
// the files moved to new physical names, the space it needs. Pure: no server is asked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zuna::trial {

// One file of a database on the server (sys.master_files) or in a backup (FILELISTONLY).
struct ServerFile {
    std::string database; // empty for a backup's file
    std::string logicalName;
    std::string physicalName;
    bool log = false;
    std::int64_t bytes = 0;
    std::int64_t volumeFreeBytes = -1; // -1: not told
};

inline constexpr const char *kCopySuffix = "_ZKOUSKA";

// <database>_ZKOUSKA, then _ZKOUSKA_2, _3 …: the first name no database on the server has.
std::string freeCopyName(const std::string &database, const std::vector<std::string> &existing);

// The files of every database with the free space of their volume, one statement that names
// no database.
std::string masterFilesStatement();

struct SpaceCheck {
    bool fits = false;
    std::int64_t neededBytes = 0;
    std::int64_t freeBytes = -1;
    std::string dataFolder; // of the database's first data file, with its trailing separator
};
// The copy needs the database's size twice on the data file's volume: once for the backup,
// once for the restored files. nullopt when the database has no data file on the list.
std::optional<SpaceCheck> checkSpace(const std::string &database, const std::vector<ServerFile> &files);

std::string backupStatement(const std::string &database, const std::string &backupPath);
std::string fileListStatement(const std::string &backupPath);
// Every logical file of the backup moved to folder\<copy>_<logical><extension of the original>.
std::string restoreStatement(const std::string &copy, const std::string &backupPath, const std::string &folder,
                             const std::vector<ServerFile> &backupFiles);
std::string copyPhysicalName(const std::string &copy, const std::string &folder, const ServerFile &file);
// Whether file (a file of copy on the server) is named as copyPhysicalName names it, in its own
// folder.
bool namedAsCopyFile(const std::string &copy, const ServerFile &file);
// folder\<copy>.bak, the copy's name kept to what a file name may hold: a database's name
// never leads the backup (written WITH INIT, deleted at the end) out of the data folder.
std::string copyBackupPath(const std::string &copy, const std::string &folder);
// Ends the sessions in the copy and drops it (two statements).
std::vector<std::string> dropStatements(const std::string &copy);
std::string deleteBackupStatement(const std::string &backupPath);

} // namespace zuna::trial
