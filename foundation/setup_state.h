// The state of one run of the setup program: the fields the main window owns, with the
// names the rest of the program uses. Qt-free; the window shows it.
#pragma once

#include "foundation/db_connection.h"
#include "foundation/run_record.h"
#include "foundation/settings_cache.h"

#include <memory>
#include <string>
#include <vector>

namespace zuna {

// One product database found on the server, with its per-database options.
struct DBZuna {
    std::string Nazev;
    bool Archivace = true;
    bool InstalSluzba = true;
    std::string CestaSluzba;
    bool JeInstalSluzba = false;
    std::string NazevSluzby;
    std::string HostnameSluzba;
};

// Authentication kinds of FInstal_user.
inline constexpr int kSqlServerLogin = 0;
inline constexpr int kWindowsAuthentication = 2;

struct SetupState {
    // Credentials and target.
    std::string FServer;
    std::string FJmeno;
    std::string FPassword;
    int FInstal_user = kSqlServerLogin;
    std::string FUser;
    std::string FSQLMaster;
    std::string FSQLInstal;
    std::string FNAZEVINSTAL;
    std::string FRei_databaze;
    std::string FNazevDatabaze;

    // Run mode.
    bool FAutoStart = false;
    bool FZunaStart = false;
    bool FZkouska = false;      // /ZKOUSKA: a trial reinstall on a copy (unattended as /AUTO)
    int trialExitCode = 2;      // the trial's exit code once it ran
    bool FSluzbaStart = false;
    bool FJeSpusteno = false;
    bool FNespoustej = false;
    // The next sign-in uses the credentials above without the dialog, once (set after a
    // server installation; the mode flags stay as they are).
    bool signInOnce = false;

    // Folders and version.
    std::string FTemp;  // the program's folder
    std::string outputFolder; // of the logs and run reports when FTemp cannot be written (else empty)
    std::string FTemp2; // the work folder under KORVEN
    std::string settingsPath;      // setupzuna.ini
    std::string localSettingsPath; // setupzuna.local.ini
    mutable SettingsCache settingsCache; // their text until they change
    std::string programFile;              // path of the running program
    std::vector<std::string> commandLine; // the arguments after the program name
    std::vector<std::string> FStringVerze;
    std::string FVerzeInstal;
    int FVerze = 8;
    std::string serverVersionText; // shown as "verze" (L_verze, L_verzex)
    std::string serverDataSource;  // shown as "název" (L_NazevSQL, L_Nazevsqlx)

    // Options from the settings.
    bool FBezVlakna = false;
    bool FBackupINI = true;
    bool FNeSluzbaini = false;
    bool FObnovainstal = false;

    // Error reporting.
    bool FHlasitChyby = true;
    bool FBylaChyba = false;
    std::string FBylaChybaText;
    bool TichyRezim = false; // silent mode: errors go to the log only

    // Lists.
    std::vector<DBZuna> FSeznamDBZuna;
    std::vector<std::string> FSeznamSluzeb;
    std::vector<std::string> FSeznamZrusindex;
    bool FJeVyber = false;
    bool FWin8 = false;

    // Progress bar position (Prg).
    int progressPosition = 0;
    // Last progress position written to the lock row.
    int FPozice = 0;

    // Database list and launch: dxListBox's selected rows and focused row, the databases
    // chosen for the run (dx_seznam) and the new version's stamp (Lx_NovaVerze).
    std::vector<int> dxListBoxSelected;
    int dxListBoxItemIndex = -1;
    std::vector<std::string> dx_seznam;
    std::string Lx_NovaVerze;

    // The three connections.
    std::unique_ptr<DbConnection> ADC_master;
    std::unique_ptr<DbConnection> ADC_INSTAL;
    std::unique_ptr<DbConnection> ADC_data;

    // The machine-readable record of the reinstall run (reporting/run_report.h writes it).
    RunRecord runRecord;
};

// "/AUTO" and "/SLUZBASTART" runs, which often have no one at the screen: nothing modal may
// wait for a person. "/ZUNASTART" is a person's run even after its sign-in has set FAutoStart.
inline bool unattendedRun(const SetupState &state)
{
    return state.FSluzbaStart || (state.FAutoStart && !state.FZunaStart);
}

} // namespace zuna
