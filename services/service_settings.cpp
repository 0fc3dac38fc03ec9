// [SERVICE] settings: the systemctl program, the unit folder, the overall wait bound and the
// size limits of the unpacked service modules.
#include "services/service_settings.h"

#include "foundation/ini_file.h"
#include "foundation/text_util.h"

#include <charconv>
#include <optional>

namespace zuna::services {

namespace {

// A whole number of the setting within 1..max; nothing otherwise.
std::optional<long long> positiveSetting(const Context &ctx, const char *key, long long max)
{
    const std::string text = trim(readLocalSetting(ctx, "SERVICE", key));
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size() && value > 0 && value <= max)
        return value;
    return std::nullopt;
}

} // namespace

ServiceSettings serviceSettings(const Context &ctx)
{
    ServiceSettings settings;
    settings.systemctl = readLocalSetting(ctx, "SERVICE", "Systemctl");
    if (settings.systemctl.empty())
        settings.systemctl = "systemctl";
    settings.unitFolder = readLocalSetting(ctx, "SERVICE", "UnitFolder");
    if (settings.unitFolder.empty())
        settings.unitFolder = "/etc/systemd/system";
    if (const auto seconds = positiveSetting(ctx, "WaitCapSeconds", 86400))
        settings.waitCap = std::chrono::seconds(*seconds);
    constexpr long long kMaxMegabytes = 1 << 20; // a terabyte
    if (const auto mb = positiveSetting(ctx, "ModuleFileLimitMB", kMaxMegabytes))
        settings.moduleLimits.entryBytes = static_cast<std::uint64_t>(*mb) << 20;
    if (const auto mb = positiveSetting(ctx, "ModulesTotalLimitMB", kMaxMegabytes))
        settings.moduleLimits.totalBytes = static_cast<std::uint64_t>(*mb) << 20;
    return settings;
}

} // namespace zuna::services
