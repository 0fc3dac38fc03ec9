// Deployment of the programmable objects at the end of a reinstall: synonyms, views,
// procedures, the customer's actions, triggers, constraints, end scripts, rights of public.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// The query of REI_INSTALSCRIPT (ADS_INSTAL) on the install connection.
std::string_view installScriptQuery();

// The deployment scripts of the first row of REI_INSTALSCRIPT.
struct InstallScripts {
    std::string synonyms;
    std::string views;
    std::string procedures;
    std::string triggers;
};

// Read before any object is dropped: nullopt (reported as an error of the run) when the
// query fails, the table has no row, or the row holds no script at all.
std::optional<InstallScripts> readInstallScripts(Context &ctx);

// Deploys the scripts read before, then everything else in the fixed order. False when a connection could not be opened or was
// lost while a script ran (worker connections of the procedures included): this database's
// reinstall ends, the text has been reported and the run counts an error.
[[nodiscard]] bool Nasazenivseho(Context &ctx, InstallScripts scripts);
// Reads the scripts and deploys them; false also when they cannot be read.
[[nodiscard]] bool Nasazenivseho(Context &ctx);
// Runs every script of C09182 with error reports off; a failing action is no error of the run.
// False only when a connection failed.
[[nodiscard]] bool Akce_C09182(Context &ctx);
// Denies role public every object listed in REI_ZAKOBJEKTY.
void ZruseniPublic(Context &ctx);

} // namespace zuna::engine
