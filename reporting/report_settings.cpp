// Reading the report settings.
#include "reporting/report_settings.h"

#include "foundation/context.h"
#include "foundation/ini_file.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/utf8_path.h"

namespace zuna::reporting {

namespace {

// Fills ReportSettings from the local settings file, where an empty string counts as not set.
// smtpTlsSetting and caFileSetting turn their two values into usable ones, and readReportSettings
// copies the others as they stand, with a default for the in-house network. Whether hosts,
// addresses and the REST password are complete is judged later, by mailSettingsProblem and
// restBaseFor.
SmtpTls smtpTlsSetting(Context &ctx)
{
    const std::string value = readLocalSetting(ctx, "REPORT", "SmtpTls");
    if (value.empty() || equalsNoCase(value, "required"))
        return SmtpTls::Required;
    if (equalsNoCase(value, "try"))
        return SmtpTls::Try;
    if (equalsNoCase(value, "off"))
        return SmtpTls::Off;
    // A misspelt value falls back to the strictest mode, so it cannot turn encryption off.
    _log(ctx, "Neznámá hodnota [REPORT] SmtpTls=" + value + ", platí required", "0");
    return SmtpTls::Required;
}

std::string caFileSetting(Context &ctx)
{
    const std::string value = readLocalSetting(ctx, "REPORT", "CaFile");
    // An empty value must return here; joined to the folder it would name the folder itself.
    if (value.empty() || utf8Path(value).is_absolute())
        return value;
    return utf8String(utf8Path(ctx.state.FTemp) / utf8Path(value));
}

} // namespace

ReportSettings readReportSettings(Context &ctx)
{
    // limits and trust.systemBundle are not read from the file and keep the defaults of their
    // types.
    ReportSettings s;
    s.smtpHost = readLocalSetting(ctx, "REPORT", "SmtpHost");
    s.mailFrom = readLocalSetting(ctx, "REPORT", "MailFrom");
    s.mailTo = readLocalSetting(ctx, "REPORT", "MailTo");
    s.mailUser = readLocalSetting(ctx, "REPORT", "MailUser");
    s.mailPassword = readLocalSetting(ctx, "REPORT", "MailPassword");
    s.smtpTls = smtpTlsSetting(ctx);
    s.restHostInternal = readLocalSetting(ctx, "REPORT", "RestHostInternal");
    s.restHostPublic = readLocalSetting(ctx, "REPORT", "RestHostPublic");
    s.restPassword = readLocalSetting(ctx, "REPORT", "RestPassword");
    s.trust.caFile = caFileSetting(ctx);
    const std::string network = readLocalSetting(ctx, "NETWORK", "InHouseNetwork");
    s.inHouseNetwork = network.empty() ? kDefaultInHouseNetwork : network;
    return s;
}

} // namespace zuna::reporting
