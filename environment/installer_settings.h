// The settings of setupzuna.local.ini that the installers use.
#pragma once

#include <string>
#include <vector>

namespace zuna {

struct Context;

// The signers trusted when [DOWNLOAD] TrustedSigners is not set.
inline constexpr const char *kDefaultTrustedSigners = "Microsoft Corporation;KORVEN s.r.o.";

// [DOWNLOAD] DownloadHost without a trailing slash; empty when not set.
std::string downloadHost(const Context &ctx);
// [DOWNLOAD] TrustedSigners: names separated by semicolons, blanks around them removed.
std::vector<std::string> trustedSigners(const Context &ctx);
// [SERVER] SqlExpressPassword; empty when not set.
std::string sqlExpressPassword(const Context &ctx);
// [DOWNLOAD] ChangesPageUrl; empty when not set.
std::string changesPageUrl(const Context &ctx);

} // namespace zuna
