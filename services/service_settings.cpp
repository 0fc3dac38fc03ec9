// [SERVICE] settings: the systemctl program, the unit folder and the overall wait bound.
#include "services/service_settings.h"

#include "foundation/ini_file.h"
#include "foundation/text_util.h"

#include <charconv>

namespace zuna::services {

ServiceSettings serviceSettings(const Context &ctx)
{
    ServiceSettings settings;
    settings.systemctl = readLocalSetting(ctx, "SERVICE", "Systemctl");
    if (settings.systemctl.empty())
        settings.systemctl = "systemctl";
    settings.unitFolder = readLocalSetting(ctx, "SERVICE", "UnitFolder");
    if (settings.unitFolder.empty())
        settings.unitFolder = "/etc/systemd/system";
    const std::string cap = trim(readLocalSetting(ctx, "SERVICE", "WaitCapSeconds"));
    long long seconds = 0;
    const auto [end, error] = std::from_chars(cap.data(), cap.data() + cap.size(), seconds);
    if (error == std::errc() && end == cap.data() + cap.size() && seconds > 0 && seconds <= 86400)
        settings.waitCap = std::chrono::seconds(seconds);
    return settings;
}

} // namespace zuna::services
