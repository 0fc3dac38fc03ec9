// The settings of the reports, all from setupzuna.local.ini.
#pragma once

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::reporting {

// [REPORT] SmtpTls: whether a mail login may travel without TLS.
enum class SmtpTls {
    Required, // a login needs TLS (SMTPS, or STARTTLS that succeeds); the default
    Try,      // STARTTLS when the server offers it, otherwise in clear
    Off,      // never TLS (a relay on the same machine)
};

inline constexpr char kDefaultInHouseNetwork[] = "192.168.57";

// Limits of every network call: a stalled server must not hold an unattended run.
struct NetworkLimits {
    long connectSeconds = 30;
    long lowSpeedBytesPerSecond = 1; // slower than this ...
    long lowSpeedSeconds = 60;       // ... for this long ends the call
    long totalSeconds = 900;         // a hard end even for a trickling server
};

// The certificates a report call trusts besides the system's store.
struct TlsTrust {
    std::string caFile;       // [REPORT] CaFile, a PEM bundle; empty: the system's store only
    std::string systemBundle; // the system's bundle; empty: the one libcurl was built with
};

struct ReportSettings {
    std::string smtpHost; // host, optionally ":" port
    std::string mailFrom;
    std::string mailTo;
    std::string mailUser;
    std::string mailPassword;
    SmtpTls smtpTls = SmtpTls::Required;
    std::string restHostInternal; // [scheme://]host[:port]
    std::string restHostPublic;
    std::string restPassword;
    std::string inHouseNetwork = kDefaultInHouseNetwork;
    NetworkLimits limits;
    TlsTrust trust;
};

// Reads [REPORT] and [NETWORK] InHouseNetwork; an unknown SmtpTls value is logged and read
// as "required"; a relative CaFile is taken from the program's folder.
ReportSettings readReportSettings(Context &ctx);

} // namespace zuna::reporting
