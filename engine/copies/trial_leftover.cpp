// The trial's copy remembered in the local settings, and a leftover one dropped.
#include "engine/copies/trial_leftover.h"

#include "database/sql_helpers.h"
#include "engine/copies/trial_copy.h"
#include "engine/run/run_messages.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/setup_state.h"
#include "foundation/trace_log.h"
#include "foundation/unicode_case.h"

#include <algorithm>
#include <optional>

namespace zuna::trial {

namespace {

constexpr const char *kSection = "TRIAL";

// The files of the database named copy, with their logical names; read with one statement
// that names no database, so the remembered name never reaches the server's parser before it
// is known to be a copy. nullopt when the list cannot be read (reported).
std::optional<std::vector<ServerFile>> filesOf(Context &ctx, const std::string &copy)
{
    auto rows = _OpenSQL(ctx, *ctx.state.ADC_master, namedFilesStatement());
    if (!rows)
        return std::nullopt;
    std::vector<ServerFile> files;
    for (rows->first(); !rows->eof(); rows->next())
        if (equalsFolded(rows->asString("Nazev"), copy))
            files.push_back({rows->asString("Nazev"), rows->asString("Logicky"), rows->asString("Soubor"), false, 0, -1});
    return files;
}

// Every file named as the trial names a copy's files: folder, copy and logical name, the
// original's extension.
bool namedByTheTrial(const std::string &copy, const std::vector<ServerFile> &files)
{
    return std::all_of(files.begin(), files.end(),
                       [&](const ServerFile &file) { return namedAsCopyFile(copy, file); });
}

void forgetNotACopy(Context &ctx, const std::string &copy)
{
    _log(ctx, "Databáze " + copy + " zapamatovaná v [TRIAL] Copy není kopií zkušební reinstalace, nemaže se", "0");
    rememberCopy(ctx, "");
}

} // namespace

std::vector<ServerFile> serverFiles(Context &ctx)
{
    std::vector<ServerFile> files;
    auto rows = _OpenSQL(ctx, *ctx.state.ADC_master, masterFilesStatement());
    if (!rows)
        return files;
    for (rows->first(); !rows->eof(); rows->next())
        files.push_back({rows->asString("Nazev"), {}, rows->asString("Soubor"), rows->asInt("Typ") == 1,
                         rows->asInt("Velikost"), rows->isNull("Volne") ? -1 : rows->asInt("Volne")});
    return files;
}

std::string namedFilesStatement()
{
    return "SELECT DB_NAME(database_id) AS Nazev, name AS Logicky, physical_name AS Soubor FROM sys.master_files";
}

bool isCopyName(const std::string &name)
{
    const std::string suffix = kCopySuffix;
    if (name.size() > suffix.size() && name.ends_with(suffix))
        return true;
    const std::size_t at = name.rfind(suffix + "_");
    if (at == std::string::npos || at == 0)
        return false;
    const std::string number = name.substr(at + suffix.size() + 1);
    const bool digits = !number.empty() && number.size() <= 9 &&
                        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits && number.front() != '0' && number != "1"; // freeCopyName counts from 2
}

void rememberCopy(Context &ctx, const std::string &copy)
{
    _WriteIni(ctx, kSection, "Copy", copy, ctx.state.localSettingsPath);
}

bool dropCopy(Context &ctx, const std::string &copy)
{
    if (ctx.state.ADC_data)
        ctx.state.ADC_data->close(); // our own session in the copy would keep it
    bool dropped = true;
    for (const std::string &sql : dropStatements(copy))
        dropped = dropped && _ExecSQL(ctx, *ctx.state.ADC_master, sql);
    _log(ctx, dropped ? "Zkušební kopie " + copy + " smazána" : "Zkušební kopii " + copy + " se nepodařilo smazat", "0");
    return dropped;
}

void offerLeftoverCopy(Context &ctx)
{
    const std::string copy = readLocalSetting(ctx, kSection, "Copy");
    if (copy.empty() || !ctx.state.ADC_master || !ctx.state.ADC_master->connected())
        return;
    if (!isCopyName(copy)) {
        forgetNotACopy(ctx, copy);
        return;
    }
    const std::optional<std::vector<ServerFile>> files = filesOf(ctx, copy);
    if (!files) {
        _log(ctx, "Kopii " + copy + " z přerušené zkušební reinstalace nelze ověřit, zůstává zapamatovaná", "0");
        return;
    }
    if (files->empty()) { // gone from the server already
        rememberCopy(ctx, "");
        return;
    }
    if (!namedByTheTrial(copy, *files)) {
        forgetNotACopy(ctx, copy);
        return;
    }
    _log(ctx, "Na serveru zůstala kopie " + copy + " z přerušené zkušební reinstalace", "0");
    const bool drop = unattendedRun(ctx.state) ||
                      engine::askUpozorneni(ctx, "Na serveru zůstala kopie " + copy +
                                                     " z přerušené zkušební reinstalace.\r\n Smazat ji ?");
    if (!drop) {
        _log(ctx, "Kopie " + copy + " zůstává na serveru", "0");
        return;
    }
    if (dropCopy(ctx, copy))
        rememberCopy(ctx, "");
}

} // namespace zuna::trial
