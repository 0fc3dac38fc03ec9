// The new-version page of the product-started modes (CreateTab_UvodzZuna).
#pragma once

#include "engine/launch/launch_hooks.h"

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::launch {

struct NewVersionPage {
    std::string lx_Databaze;
    std::string lx_Aktualniverze;
    std::string Lx_AktualniVerzedatum;
    std::string Lx_NovaVerze;
    std::string lx_NovaVerzeDatum;
    std::string Lx_NazevFirmy;
};

// "dd.mm.yyyy" of a twelve-digit build stamp; empty for anything shorter.
std::string stampDate(const std::string &stamp);
// "dd.mm.yyyy hh:nn"; empty for anything shorter than twelve characters.
std::string stampDateTime(const std::string &stamp);

// Connects the three connections for FRei_databaze (the install database on the server
// used as it is), reads the two versions and the company, sets FVerzeInstal,
// FStringVerze, Lx_NovaVerze and dx_seznam. A missing or short stamp gives empty dates.
NewVersionPage CreateTab_UvodzZuna(Context &ctx, const LaunchHooks &hooks);

} // namespace zuna::launch
