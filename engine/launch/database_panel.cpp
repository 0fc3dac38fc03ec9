// The options panel of the database list.
#include "engine/launch/database_panel.h"

#include "engine/launch/database_list.h"
#include "foundation/context.h"
#include "foundation/text_util.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "foundation/utf8_path.h"
#include "foundation/unicode_case.h"

#include <filesystem>

namespace zuna::launch {

namespace {

// Compared without outer spaces and letter case, since one name comes from the service's heartbeat
// and the other from this computer.
bool sameComputer(const std::string &a, const std::string &b)
{
    return equalsFolded(trim(a), trim(b));
}

// A folder may be created here only when it belongs to this computer.
void createServiceFolder(Context &ctx, const DBZuna &db, const std::string &computer)
{
    // A heartbeat without a path leaves the folder empty, and there is nothing to create.
    if (db.CestaSluzba.empty())
        return;
    const std::filesystem::path folder = utf8Path(db.CestaSluzba);
    // The test applies only to a live service, whose folder comes from its heartbeat. A relative
    // path is refused because it would be created under the program's current folder.
    if (db.JeInstalSluzba && (!sameComputer(db.HostnameSluzba, computer) || !folder.is_absolute()))
        return;
    // With the error code a failure does not throw; it is logged and the panel is still shown. A
    // folder that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        _log(ctx, "Složku služby " + db.CestaSluzba + " nelze vytvořit: " + ec.message(), "0");
}

DatabasePanel panelOf(Context &ctx, const LaunchHooks &hooks, const DBZuna &db, const std::string &computer)
{
    DatabasePanel panel;
    panel.L_NazevDatabaze = db.Nazev;
    // Without the hook the level stays empty, which also hides the button for changing it.
    panel.L_level = hooks.VratLevel ? hooks.VratLevel(db.Nazev) : std::string();
    panel.B_ZmenaLevelVisible = panel.L_level == "90" || panel.L_level == "100" || panel.L_level == "110";
    panel.Ch_backup = db.Archivace;
    panel.Ch_InstalSluzba = db.InstalSluzba;
    panel.Ch_InstalSluzbaReadOnly = db.JeInstalSluzba;
    createServiceFolder(ctx, db, computer);
    panel.E_CestaSluzba = db.CestaSluzba;
    // The folder of a live service is only shown; it can be edited while no service runs.
    panel.E_CestaSluzbaEnabled = !db.JeInstalSluzba;
    panel.ch_JeInstalSluzba = db.JeInstalSluzba;
    panel.B_InstalSluzbyCaption = db.JeInstalSluzba ? "Odinstalovat službu" : "Instalace služby";
    // A live service can be uninstalled only on the computer it runs on; installing is offered
    // everywhere.
    panel.B_InstalSluzbyEnabled = !db.JeInstalSluzba || sameComputer(db.HostnameSluzba, computer);
    panel.L_serverSluzby = db.HostnameSluzba;
    return panel;
}

} // namespace

std::optional<DatabasePanel> dxListBoxClick(Context &ctx, const LaunchHooks &hooks)
{
    TraceScope trace(ctx, "TFrm_srvMain.dxListBoxClick");
    SetupState &st = ctx.state;
    std::optional<DatabasePanel> panel;
    const DBZuna focused = AktualniDB(st);
    if (st.FVerze > 8 && !focused.Nazev.empty()) {
        // While this is set, optionChanged returns at once, so filling the panel's controls is not
        // taken for an edit and does not write half-filled values into the record.
        st.FJeVyber = true;
        const std::string computer = hooks.computerName ? hooks.computerName() : std::string();
        panel = panelOf(ctx, hooks, NajdiDB(st, focused.Nazev), computer);
        st.FJeVyber = false;
    }
    return panel;
}

void optionChanged(Context &ctx, bool Archivace, bool InstalSluzba, const std::string &CestaSluzba)
{
    SetupState &st = ctx.state;
    if (st.FJeVyber)
        return;
    // Works on a copy of the focused record: the three options are replaced, the other fields
    // stay, and ZapisDBAkt puts it back under its name.
    DBZuna db = AktualniDB(st);
    if (db.Nazev.empty())
        return;
    db.Archivace = Archivace;
    db.InstalSluzba = InstalSluzba;
    db.CestaSluzba = CestaSluzba;
    ZapisDBAkt(st, db);
}

} // namespace zuna::launch
