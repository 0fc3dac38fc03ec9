// The trial's copy remembered in the local settings, and a leftover one dropped.
#include "engine/copies/trial_leftover.h"

#include "database/sql_helpers.h"
#include "engine/copies/trial_copy.h"
#include "engine/run/run_messages.h"
#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/trace_log.h"
#include "foundation/unicode_case.h"

#include <algorithm>

namespace zuna::trial {

namespace {

constexpr const char *kSection = "TRIAL";

bool exists(const std::vector<ServerFile> &files, const std::string &database)
{
    return std::any_of(files.begin(), files.end(), [&](const ServerFile &f) { return equalsFolded(f.database, database); });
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
    if (copy.empty() || !ctx.state.ADC_master)
        return;
    if (!exists(serverFiles(ctx), copy)) {
        rememberCopy(ctx, "");
        return;
    }
    _log(ctx, "Na serveru zůstala kopie " + copy + " z přerušené zkušební reinstalace", "0");
    const SetupState &st = ctx.state;
    const bool unattended = st.FSluzbaStart || (st.FAutoStart && !st.FZunaStart);
    const bool drop = unattended ||
                      engine::askUpozorneni(ctx, "Na serveru zůstala kopie " + copy +
                                                     " z přerušené zkušební reinstalace.\r\n Smazat ji ?");
    if (drop && dropCopy(ctx, copy))
        rememberCopy(ctx, "");
}

} // namespace zuna::trial
