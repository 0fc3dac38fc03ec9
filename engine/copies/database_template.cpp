// ZalozeniDatabaze: the template backup found, extracted or downloaded, then restored.
#include "engine/copies/database_template.h"

#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "platform/file_delete.h"
#include "platform/file_replace.h"
#include "environment/installer_settings.h"
#include "platform/zip_extract.h"
#include "foundation/show_text.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "foundation/utf8_path.h"

#include <filesystem>

namespace zuna {

namespace fs = std::filesystem;

namespace {

// The hourglass for the whole operation, the normal cursor however it ends.
class WaitCursor {
  public:
    explicit WaitCursor(Context &ctx) : m_ctx(ctx) { m_ctx.ui.setCursor(CursorKind::Wait); }
    ~WaitCursor() { m_ctx.ui.setCursor(CursorKind::Default); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

  private:
    Context &m_ctx;
};

std::string unicodeLiteral(const std::string &text)
{
    return "N" + quoteLiteral(text);
}

bool fileExists(const fs::path &file)
{
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// The new database's name becomes the name of its data and log files: a name that would
// put them in another folder or that no file can carry is refused.
bool usableName(Context &ctx, const std::string &name)
{
    if (name.empty()) {
        showText(ctx, "Název databáze není vyplněn", MsgDlgType::Warning);
        return false;
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x20 && std::string_view("\\/:*?\"<>|").find(c) == std::string_view::npos)
            continue;
        showText(ctx,
                 "Název databáze " + name + " obsahuje znak, který nemůže být v názvu souboru (\\ / : * ? \" < > |)",
                 MsgDlgType::Warning);
        return false;
    }
    return true;
}

std::optional<std::string> newDatabaseName(Context &ctx, TemplateWindow &window, const std::string &Nazev, bool Dotaz)
{
    if (!Dotaz)
        return Nazev;
    std::optional<std::string> name = window.askDatabaseName(Nazev + "nova");
    if (name && !usableName(ctx, *name))
        return std::nullopt;
    return name;
}

// Step of the download: false when it was tried and failed.
bool downloadTemplate(Context &ctx, TemplateWindow &window, const fs::path &backup)
{
    const std::string host = downloadHost(ctx);
    if (host.empty()) {
        _log(ctx, "Nastavení [DOWNLOAD] DownloadHost chybí: šablona se nestahuje", "0");
        return true; // the missing file is reported next
    }
    if (window.StahniSoubor(host + kTemplateDownloadPath, utf8String(backup)))
        return true;
    // The download writes its target only when the whole file has arrived; a stale one is
    // never left behind for the next creation.
    if (fileExists(backup))
        _DeleteFile(ctx, utf8String(backup));
    return false;
}

// Extracts the archive into the work folder and moves the backup from there into place.
void extractTemplate(Context &ctx, const fs::path &archive, const fs::path &backup, const fs::path &extracted)
{
    const int result = _unZip(ctx, utf8String(archive), utf8String(extracted.parent_path()), "*.*", "");
    if (result < 0)
        _log(ctx, "Rozbalení " + utf8String(archive) + " skončilo kódem " + std::to_string(result), "0");
    if (!fileExists(extracted))
        return;
    if (const auto moved = moveFileWhole(extracted, backup); !moved)
        _log(ctx, moved.error(), "0");
}

// The backup path after every source was tried, or nullopt when the operation ends.
std::optional<fs::path> templateBackup(Context &ctx, TemplateWindow &window, const std::string &Nazev,
                                       const fs::path &backup, const fs::path &extracted)
{
    const fs::path archive = utf8Path(ctx.state.FTemp) / utf8Path(Nazev + ".zip");
    if (!fileExists(archive) && !fileExists(backup) && !downloadTemplate(ctx, window, backup))
        return std::nullopt;
    if (!fileExists(backup) && fileExists(archive))
        extractTemplate(ctx, archive, backup, extracted);
    if (fileExists(backup))
        return backup;
    showText(ctx, "Nenalezen soubor " + utf8String(backup) + " .Instalace přerušena", MsgDlgType::Error);
    return std::nullopt;
}

bool restore(Context &ctx, const std::string &newName, const fs::path &backup)
{
    DbConnection &master = *ctx.state.ADC_master;
    const std::string dataFolder = _SQLString(ctx, master, kDataFolderSql);
    if (dataFolder.empty()) {
        // Files restored beside the server's working folder would be lost to the administrator.
        const std::string reason = "Složku dat SQL serveru nelze zjistit: databáze " + newName + " se nezakládá";
        _log(ctx, reason, "0");
        showText(ctx, reason, MsgDlgType::Error);
        return false;
    }
    return _ExecSQL(ctx, master, restoreTemplateSql(newName, utf8String(backup), dataFolder));
}

} // namespace

std::string restoreTemplateSql(const std::string &newName, const std::string &backupFile,
                               const std::string &dataFolder)
{
    return "RESTORE DATABASE " + quoteIdentifier(newName) + " FROM DISK = " + unicodeLiteral(backupFile) +
           " WITH MOVE " + unicodeLiteral(kTemplateDataFile) + " TO " + unicodeLiteral(dataFolder + newName + ".mdf") +
           ", MOVE " + unicodeLiteral(kTemplateLogFile) + " TO " + unicodeLiteral(dataFolder + newName + ".ldf") +
           ", STATS";
}

bool ZalozeniDatabaze(Context &ctx, TemplateWindow &window, const std::string &Nazev, bool Dotaz)
{
    TraceScope trace(ctx, "TFrm_srvMain.ZalozeniDatabaze");
    WaitCursor cursor(ctx);
    const fs::path backup = utf8Path(ctx.state.FTemp) / utf8Path(Nazev + ".bak");
    if (!window.prihlaseni() || !ctx.state.ADC_master || !ctx.state.ADC_master->connected())
        return false;
    const std::optional<std::string> newName = newDatabaseName(ctx, window, Nazev, Dotaz);
    if (!newName)
        return false;
    const fs::path extracted = utf8Path(ctx.state.FTemp2) / utf8Path(Nazev + ".bak");
    if (!templateBackup(ctx, window, Nazev, backup, extracted))
        return false;

    const bool restored = restore(ctx, *newName, backup);
    if (fileExists(extracted))
        _DeleteFile(ctx, utf8String(extracted));
    if (restored)
        showText(ctx, "Databáze " + *newName + " založena ", MsgDlgType::Information);
    return restored;
}

} // namespace zuna
