// The record of one reinstall run for the machine-readable run report: the mode, the times
// and what became of each database. Kept on the state object; Qt-free.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuna {

enum class DatabaseOutcome {
    Reinstalled,
    ReinstalledWithErrors, // every step ran, but error reports were made meanwhile
    ReinstalledServiceFailed, // every step ran, but the product service could not be installed
    Skipped,               // left untouched (see SkipReason)
    Failed,                // its reinstall ended on a failure, or the safety backup failed
};

enum class SkipReason {
    None,
    VersionGate,     // the install version is older than the database's
    EditionDeclined, // the edition question answered No
    NotRun,          // chosen, but the batch stopped before it
};

// Why a run reinstalled nothing at all; told by the launch when it stops before the first
// database.
enum class StartFailure {
    None,
    LoginRefused,
    LockHeld,                   // another reinstall holds the lock (or the server is too old)
    ServerVersion,              // the server version check failed
    DatabaseNotOnServer,        // an unattended run named a database the server does not list
    InstallDatabaseNotRestored, // ObnovaDat failed
    Stopped,                    // any other stop before the first database
};

// What became of one report (the mail, the REST record) of the run.
enum class DeliveryOutcome {
    NotSent,       // the run sent no reports, or this one had nothing to send
    NotConfigured, // its settings are missing or unusable
    Sent,
    Failed, // refused or not reached (reason says why)
};

// The outcome's name in the run report and the trial's report ("reinstalled", ...).
const char *outcomeText(DatabaseOutcome outcome);

struct Delivery {
    DeliveryOutcome outcome = DeliveryOutcome::NotSent;
    std::string reason; // masked; empty when sent
};

struct DatabaseRun {
    std::string name;
    std::optional<std::string> versionBefore; // nullopt: never read
    std::optional<std::string> versionAfter;
    DatabaseOutcome outcome = DatabaseOutcome::Failed;
    SkipReason skipReason = SkipReason::None;
    std::string error;      // Failed: the text that ended it, masked
    std::string firstError; // the first error report made during it, masked
    // The step it ended in (Failed), or the step of its first error report.
    std::string step;
    // Changes made that the reinstall could not complete (objects dropped and not
    // re-created, constraints left off), masked.
    std::vector<std::string> leftUndone;
    std::chrono::system_clock::time_point started{};
    // Where it began, for the duration and the error count.
    std::chrono::steady_clock::time_point steadyStarted{};
    int errorReportsAtStart = 0;
    std::chrono::milliseconds duration{0};
    int errorCount = 0;
    bool finished = false; // false while it runs
};

// A connection the server dropped. From then on no statement is sent: the database's
// reinstall ends, and the whole run when it was the master connection.
struct ConnectionLoss {
    std::string step; // where it happened
    bool master = false;       // the master or the install connection: the whole run ends
    bool masterItself = false; // the master connection (the lock's release cannot run either)
};

struct RunRecord {
    std::string mode; // "/AUTO", "/ZUNASTART", "/SLUZBASTART" or "interactive"
    std::optional<std::chrono::system_clock::time_point> started;
    std::chrono::system_clock::time_point ended{};
    std::vector<DatabaseRun> databases;
    StartFailure startFailure = StartFailure::None;
    bool finished = false; // the report was written; the next database starts a new record
    Delivery mail;         // the report mail
    Delivery rest;         // the record on the REST server

    // Error reports of the run (each one that set FBylaChyba), and the first one's masked
    // text since the current database began.
    int errorReports = 0;
    std::string firstErrorSinceMark;
    std::string firstErrorStep;

    // The step of the reinstall running now ("" outside a database's reinstall: the launch,
    // named "příprava reinstalace" where an error is recorded).
    std::string step;
    std::optional<ConnectionLoss> connectionLoss;
    // A line of the run log could not be written.
    bool logIncomplete = false;

    // A fresh record for a run that starts now.
    void begin(std::chrono::system_clock::time_point now)
    {
        const bool incomplete = logIncomplete; // the run log holds the lines before the run began
        *this = RunRecord{};
        started = now;
        logIncomplete = incomplete;
    }

    void noteErrorReport(std::string_view maskedText)
    {
        ++errorReports;
        if (firstErrorSinceMark.empty()) {
            firstErrorSinceMark = maskedText;
            firstErrorStep = step.empty() ? "příprava reinstalace" : step;
        }
    }
};

} // namespace zuna
