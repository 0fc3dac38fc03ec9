// A new product database restored from the template backup: the backup is taken from the
// program folder, from a zip archive beside the program or from the maker's download server.
#pragma once

#include <optional>
#include <string>

namespace zuna {

struct Context;

// What creating a database asks of the window.
class TemplateWindow {
  public:
    virtual ~TemplateWindow() = default;
    // The administrator sign-in; false when it was refused.
    virtual bool prihlaseni() = 0;
    // The database-name dialog preset to proposal; nullopt unless it was closed with OK.
    virtual std::optional<std::string> askDatabaseName(const std::string &proposal) = 0;
    // The download window; true when the whole file arrived (it has shown its own error).
    virtual bool StahniSoubor(const std::string &url, const std::string &file) = 0;
};

// Logical files inside the template backup.
inline constexpr const char *kTemplateDataFile = "zIvuz_Demo_2000_Data";
inline constexpr const char *kTemplateLogFile = "zIvuz_Demo_2000_log";
// Under [DOWNLOAD] DownloadHost, whatever the template's name.
inline constexpr const char *kTemplateDownloadPath = "/downloads/reinstalace/zIvuz_Demo.bak";

// Restores the template Nazev (its backup Nazev + ".bak") on the master connection as a new
// database: named Nazev, or, with Dotaz, as the user names it in the dialog. True when the
// restore succeeded.
bool ZalozeniDatabaze(Context &ctx, TemplateWindow &window, const std::string &Nazev, bool Dotaz);

// The RESTORE statement of a new database from backupFile, its files moved into
// dataFolder (which ends with its separator). Every name and path is quoted.
std::string restoreTemplateSql(const std::string &newName, const std::string &backupFile,
                               const std::string &dataFolder);

// The query for the folder of the master database's data file, ending with a backslash.
inline constexpr const char *kDataFolderSql =
    "SELECT SUBSTRING(physical_name, 1, CHARINDEX(N'master.mdf', LOWER(physical_name)) - 1)  "
    "FROM master.sys.master_files  WHERE database_id = 1 AND file_id = 1 ";

} // namespace zuna
