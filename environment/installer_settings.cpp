// The installers' settings with their defaults.
#include "environment/installer_settings.h"

#include "foundation/ini_file.h"
#include "foundation/text_util.h"

namespace zuna {

// Both the host and the signer list are read anew through readLocalSetting on each call and tidied
// here, so a changed setting takes effect at the next call; a host of "srv//" comes back as "srv",
// and one made only of slashes comes back empty.
std::string downloadHost(const Context &ctx)
{
    std::string host = readLocalSetting(ctx, "DOWNLOAD", "DownloadHost");
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host;
}

std::vector<std::string> trustedSigners(const Context &ctx)
{
    std::string list = readLocalSetting(ctx, "DOWNLOAD", "TrustedSigners");
    if (list.empty())
        list = kDefaultTrustedSigners;
    std::vector<std::string> names;
    std::size_t start = 0;
    // With no semicolon left, find gives npos, which min turns into size(); start then becomes
    // size() + 1 and ends the loop. "A; B;" gives "A", then "B", then an empty piece at start 5,
    // which is dropped.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        const std::string name = trim(std::string_view(list).substr(start, end - start));
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

std::string sqlExpressPassword(const Context &ctx)
{
    return readLocalSetting(ctx, "SERVER", "SqlExpressPassword");
}

std::string changesPageUrl(const Context &ctx)
{
    return readLocalSetting(ctx, "DOWNLOAD", "ChangesPageUrl");
}

} // namespace zuna
