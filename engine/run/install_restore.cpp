// ObnovaDat, step by step.
#include "engine/run/install_restore.h"

#include "database/connection_routines.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "engine/run/reinstall_hooks.h"
#include "engine/run/run_messages.h"
#include "engine/run/session_eviction.h"
#include "foundation/trace_scope.h"
#include "platform/zip_extract.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"

#include <filesystem>
#include <optional>

namespace zuna::engine {

namespace {

namespace fs = std::filesystem;

// Both the prefix that marks the family and the full name of a newly created install database. It
// must stay in upper case, because inFamily compares it with upper-cased text.
constexpr std::string_view kInstalName = "ZIVUZ_INSTALC";

// Compares only the first 13 characters, without regard to case: "zivuz_instalc2" belongs to the
// family, "ZIVUZ_INSTAL" is too short and does not.
bool inFamily(const std::string &name)
{
    return toUpper(name.substr(0, kInstalName.size())) == kInstalName;
}

// Quoted twice on purpose: the database name as an identifier inside the object name, then the
// whole object name as a string literal for object_ID. The two dots leave the schema to the
// default.
std::string objectIdQuery(const std::string &database, std::string_view table)
{
    return "select object_ID(" + quoteLiteral(quoteIdentifier(database) + ".." + std::string(table)) + ")";
}

// The cursor is put back before the text is shown, so the user does not answer a message under a
// busy cursor.
void stopWith(Context &ctx, const std::string &text)
{
    ctx.ui.setCursor(CursorKind::Default);
    showText(ctx, text);
}

// Step 3: the first database of the family that holds REI_INSTALSCRIPT.
std::optional<std::string> findInstallDatabase(Context &ctx, const DbResultSet &databases)
{
    for (const DbRow &row : databases.rows()) {
        // An empty row or a null name becomes an empty string, which inFamily rejects.
        const std::string name = row.empty() ? std::string() : row[0].value_or("");
        // The family test comes first, so the table query is sent only for databases with a
        // matching name. The first hit in the server's list wins.
        if (inFamily(name) && _SQLInt(ctx, *ctx.state.ADC_master, objectIdQuery(name, "REI_INSTALSCRIPT")) > 0)
            return name;
    }
    return std::nullopt;
}

bool familyMemberListed(const DbResultSet &databases)
{
    for (const DbRow &row : databases.rows())
        if (!row.empty() && inFamily(row[0].value_or("")))
            return true;
    return false;
}

// Step 4: an unknown database of the family is dropped (asked first unless /AUTO) only when
// the probe shows it is neither a product database nor out of reach; then the empty install
// database is created.
bool makeInstallDatabase(Context &ctx, const DbResultSet &databases)
{
    const std::string name(kInstalName);
    DbConnection &master = *ctx.state.ADC_master;
    // Any member of the family leads to the probe, but the probe asks about the exact name. With
    // only "ZIVUZ_INSTALC2" listed it answers Absent, and the create below goes ahead without a
    // drop.
    if (familyMemberListed(databases)) {
        switch (probeFamilyDatabase(ctx, name)) {
        case FamilyDatabase::Absent:
            _log(ctx, "Databáze " + name + " neexistuje, nic se nemaže", "0");
            break;
        case FamilyDatabase::Product:
            _log(ctx, "Databáze " + name + " je databází zuna, nemaže se", "0");
            stopWith(ctx, "Nelze pokračovat v instalaci");
            return false;
        case FamilyDatabase::Unreadable:
            _log(ctx, "Databázi " + name + " nelze ověřit (není online nebo chybí přístup), nemaže se", "0");
            stopWith(ctx, "Nelze pokračovat v instalaci");
            return false;
        case FamilyDatabase::Droppable:
            // An unattended run has no one to ask, so the drop is only logged. Otherwise a refusal
            // stops the restore with the database untouched.
            if (ctx.state.FAutoStart) {
                _log(ctx, "Existovala neznámá databáze " + name + ". Provedl se výmaz této databáze", "0");
            } else if (!askUpozorneni(ctx, "Databáze " + name + " existuje, ale není založena pro zuna.Lze ji vymazat? ")) {
                stopWith(ctx, "Nelze pokračovat v instalaci");
                return false;
            }
            _ExecSQL(ctx, master, "DROP DATABASE " + quoteIdentifier(name));
            break;
        }
    }
    // Set before ObnovaDat goes on, because the file lookup, the single-user switch, the restore
    // and the connection all take the database name from here.
    ctx.state.FNAZEVINSTAL = name;
    _ExecSQL(ctx, master, "CREATE DATABASE " + quoteIdentifier(name));
    return true;
}

struct PhysicalFiles {
    std::string first;
    std::string second;
};

// Asks the install database itself for its files. They become the MOVE targets, so the restore
// writes to the paths this server already uses and not to those stored in the backup. With a
// single file, second stays empty.
std::optional<PhysicalFiles> physicalFiles(Context &ctx)
{
    std::optional<DbResultSet> files =
        _OpenSQL(ctx, *ctx.state.ADC_master, "exec " + quoteIdentifier(ctx.state.FNAZEVINSTAL) + "..sp_helpfile");
    if (!files || files->columnIndex("filename") < 0)
        return std::nullopt;
    PhysicalFiles result;
    result.first = trim(files->asString("filename"));
    if (files->rowCount() > 1) {
        files->next();
        result.second = trim(files->asString("filename"));
    }
    return result;
}

// An absolute name replaces the folder when paths are joined with "/", so a configured full path
// is used as it stands.
std::string programFolderFile(Context &ctx, const std::string &name)
{
    return (fs::path(ctx.state.FTemp) / name).string();
}

// An archive in FTemp wins over the DATABAZEINSTAL setting, and the setting wins over the default
// file name. Only the archive case leads to FTemp2, where the backup is unpacked.
std::string backupPath(Context &ctx)
{
    const std::string archive = programFolderFile(ctx, "ZIVUZ_INSTAL.ZIP");
    std::error_code ec;
    // The error_code form makes a failed lookup count as "no archive" instead of throwing.
    if (fs::exists(archive, ec)) {
        _unZip(ctx, archive, ctx.state.FTemp2, "*.*", "");
        return (fs::path(ctx.state.FTemp2) / "ZIVUZ_INSTAL.DAT").string();
    }
    const std::string configured = readSetting(ctx, "SQL", "DATABAZEINSTAL");
    if (trim(configured).empty())
        return programFolderFile(ctx, "ZIVUZ_INSTAL.DAT");
    return programFolderFile(ctx, configured);
}

struct LogicalNames {
    std::string first;
    std::string second;
};

// Reads the logical names the MOVE clauses need. It also proves that the server can read the
// backup before any session is disconnected or the database is overwritten.
std::optional<LogicalNames> backupFileList(Context &ctx, const std::string &path)
{
    const std::string statement = "RESTORE FILELISTONLY FROM DISK = " + quoteLiteral(path);
    _log(ctx, statement, "0");
    std::optional<DbResultSet> list = _OpenSQL(ctx, *ctx.state.ADC_master, statement);
    if (!list || list->eof()) {
        ctx.ui.setCursor(CursorKind::Default);
        showText(ctx, "Reinstalační databáze nenalezena " + path + ". Více informací v souboru setupzuna.log. " +
                          "\r\n" + " Reinstalace ukončena.");
        // The viewer is modal: in an unattended run no one would close it.
        if (!unattendedRun(ctx.state))
            ctx.ui.showLogViewer(runLogPath(ctx.state));
        ctx.ui.showPage("Tab_Uvod");
        return std::nullopt;
    }
    LogicalNames names;
    // The first column of the list is the logical name. The first two rows are paired by position
    // with the first two rows of physicalFiles, so both must be read in the server's order.
    names.first = list->asString(0);
    list->next();
    names.second = list->asString(0);
    return names;
}

// Only this session may use the database from here on: a session that arrives after the
// list was read cannot make the restore fail, and no session number is killed blindly.
void takeSingleUser(Context &ctx)
{
    _ExecSQL(ctx, *ctx.state.ADC_master,
             "ALTER DATABASE " + quoteIdentifier(ctx.state.FNAZEVINSTAL) + " SET SINGLE_USER WITH ROLLBACK IMMEDIATE");
}

void backToMultiUser(Context &ctx)
{
    _ExecSQL(ctx, *ctx.state.ADC_master, "ALTER DATABASE " + quoteIdentifier(ctx.state.FNAZEVINSTAL) + " SET MULTI_USER");
}

// The connection is closed before its settings are replaced, then opened with the name now in
// FNAZEVINSTAL. A missing connection object takes the same path as a failed connect: message,
// request to terminate, false.
bool connectInstall(Context &ctx, const ReinstallHooks &hooks)
{
    DbConnection *install = connectionOf(ctx, ConnectionRole::Install);
    bool connected = false;
    if (install) {
        install->close();
        SetSQLInstal(ctx, Sestavuj(ctx, ctx.state.FNAZEVINSTAL));
        connected = connectWithHooks(ctx, *install, ConnectionRole::Install).has_value();
    }
    if (connected)
        return true;
    showText(ctx, "Chyba při připojení databáze " + ctx.state.FNAZEVINSTAL);
    if (hooks.terminate)
        hooks.terminate(ctx);
    return false;
}

} // namespace

FamilyDatabase probeFamilyDatabase(Context &ctx, const std::string &name)
{
    const std::string literal = quoteLiteral(name);
    // The order of the branches matters. OBJECT_ID gives null for a database that is offline or
    // closed to this login, so without the earlier test for 3 a product database out of reach
    // would look like 1 and could be dropped.
    const std::int64_t answer = _SQLInt(
        ctx, *ctx.state.ADC_master,
        "select case when DB_ID(" + literal + ") is null then 0 when DATABASEPROPERTYEX(" + literal +
            ",'Status')<>'ONLINE' or HAS_DBACCESS(" + literal + ")<>1 then 3 when OBJECT_ID(" +
            quoteLiteral(quoteIdentifier(name) + "..C0000") + ") is not null or OBJECT_ID(" +
            quoteLiteral(quoteIdentifier(name) + "..T20KFH") + ") is not null then 2 else 1 end");
    switch (answer) {
    case 0:
        return FamilyDatabase::Absent;
    case 1:
        return FamilyDatabase::Droppable;
    case 2:
        return FamilyDatabase::Product;
    // Takes 3 and also any unexpected answer, such as the -1 of a failed query, so doubt never
    // leads to a drop.
    default:
        return FamilyDatabase::Unreadable;
    }
}

// Only builds the text, which ObnovaDat also logs. The closing quote of the path ends the literal,
// so WITH needs no space before it. "replace" lets the restore overwrite the database that already
// exists under this name.
std::string restoreCommand(const std::string &database, const std::string &backupPath, const std::string &logical1,
                           const std::string &physical1, const std::string &logical2, const std::string &physical2)
{
    return "RESTORE DATABASE " + quoteIdentifier(database) + " FROM DISK=" + quoteLiteral(backupPath) + "WITH MOVE " +
           quoteLiteral(logical1) + " TO " + quoteLiteral(physical1) + " , " + "MOVE " + quoteLiteral(logical2) +
           " TO " + quoteLiteral(physical2) + " , replace";
}

bool ObnovaDat(Context &ctx, const ReinstallHooks &hooks)
{
    TraceScope trace(ctx, "TFrm_srvMain.ObnovaDat");
    // The flag is set at the very end, so a completed restore is not repeated, while a run that
    // failed part way starts again from the beginning.
    if (ctx.state.FObnovainstal)
        return true;
    if (!ctx.state.ADC_master)
        return false;
    DbConnection &master = *ctx.state.ADC_master;
    ctx.ui.setStatus("Obnova databáze");
    // The install database may be dropped, set single-user and restored below: no session
    // of ours stays in it (the install connection is opened again at the end).
    if (ctx.state.ADC_INSTAL)
        ctx.state.ADC_INSTAL->close();

    {
        // A failed sp_helpdb is handled as an empty list: no family member is found, so nothing is
        // probed or dropped and only the create is tried.
        std::optional<DbResultSet> databases = _OpenSQL(ctx, master, "exec sp_helpdb");
        const DbResultSet none;
        const DbResultSet &list = databases ? *databases : none;
        if (std::optional<std::string> found = findInstallDatabase(ctx, list))
            ctx.state.FNAZEVINSTAL = *found;
        else if (!makeInstallDatabase(ctx, list))
            return false;
    }

    const std::optional<PhysicalFiles> files = physicalFiles(ctx);
    if (!files) {
        stopWith(ctx, "Systémová chyba.Zkontrolujte databáze na MSSQL");
        return false;
    }
    const std::string path = backupPath(ctx);
    // Only the exact value "1" skips the restore. The names then stay empty, and the command below
    // is built and logged but not run.
    const bool restore = readSetting(ctx, "SQL", "BEZRESTORE") != "1";
    LogicalNames names;
    if (restore) {
        std::optional<LogicalNames> read = backupFileList(ctx, path);
        if (!read)
            return false;
        names = *read;
    }

    // Runs with or without a restore, and only after the backup list has been read.
    odpojSessions(ctx, hooks, ctx.state.FNAZEVINSTAL);

    const std::string command =
        restoreCommand(ctx.state.FNAZEVINSTAL, path, names.first, files->first, names.second, files->second);
    _log(ctx, "Z-" + command, "0");
    if (restore) {
        takeSingleUser(ctx);
        const bool restored = _ExecSQL(ctx, master, command);
        // Comes before the result is checked, so a failed restore also gives up single-user mode.
        // The install connection opened later is a second session and could not get in beside the
        // master one.
        backToMultiUser(ctx);
        if (!restored) {
            stopWith(ctx, "Chyba při obnově reinstalační databáze " + path);
            return false;
        }
        _log(ctx, "K-" + command, "0");
    }

    if (!connectInstall(ctx, hooks))
        return false;
    ctx.ui.setStatus("");
    ctx.state.FObnovainstal = true;
    return true;
}

} // namespace zuna::engine
