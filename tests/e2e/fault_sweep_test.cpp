// The acceptance sweep of the unattended run: setupzuna /AUTO as a real process through
// FreeTDS to the stand-in, once per request k of the fixture run and per kind of fault
// (an error of severity 16, a fatal error that closes the connection, no answer until the
// query timeout). Every run must end by itself and never call a failure a success.
#include "tests/e2e/guarded_process.h"
#include "tests/support/database_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tools/tds-standin/fixture_bridge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace zuna::test {

namespace {

namespace fs = std::filesystem;
using standin::Fault;
using standin::TranscriptEntry;

constexpr const char *kDatabase = "zIvuz_Alfa";
const std::string kPassword = "tajné'heslo} x";

struct Case {
    Fault::Kind kind;
    int request;
};

struct Outcome {
    std::vector<TranscriptEntry> transcript;
    int requests = 0; // the requests of the run
    std::string problems;
    int exitCode = -1;
    std::string err;                // the program's stderr
    nlohmann::json report;          // setupzunaA.json; discarded when missing
};

// How the program is started besides the fault.
struct Launch {
    std::string password = kPassword;
    int fileLimitKb = 0; // ulimit -f; 0: none
};

bool isRequest(const TranscriptEntry &entry)
{
    using Kind = TranscriptEntry::Kind;
    return entry.kind == Kind::Batch || entry.kind == Kind::Rpc || entry.kind == Kind::Begin ||
           entry.kind == Kind::Commit || entry.kind == Kind::Rollback;
}

// One program run against a stand-in of its own, with the fault (none: request 0).
class SweepCase {
  public:
    explicit SweepCase(const ServerFixture &fixture) : m_served(standin::serveFixture(m_server, fixture)) {}

    Outcome run(const Case &c, const Launch &launch = {})
    {
        Outcome outcome;
        m_server.addLogin("sa", kPassword);
        if (c.request > 0)
            m_server.addFault(Fault{c.kind, c.request, 0});
        const auto started = m_server.start();
        if (!started)
            return fail(outcome, "stand-in: " + started.error());
        prepareFolder(*started);
        const std::string program = (m_folder / "setupzuna").string();
        const auto ran = launch.fileLimitKb > 0
                             ? runGuarded("sh",
                                          {"-c", "ulimit -f " + std::to_string(launch.fileLimitKb) + "; exec \"$0\" \"$@\"",
                                           program, "/AUTO", launch.password, kDatabase},
                                          "", std::chrono::seconds(60))
                             : runGuarded(program, {"/AUTO", launch.password, kDatabase}, "", std::chrono::seconds(60));
        m_server.stop();
        outcome.transcript = m_server.transcript();
        outcome.requests = static_cast<int>(std::count_if(outcome.transcript.begin(), outcome.transcript.end(), isRequest));
        if (!ran)
            return fail(outcome, "cannot run: " + ran.error());
        if (ran->exitCode == kGuardStopped)
            return fail(outcome, "did not end by itself");
        m_exitCode = ran->exitCode;
        outcome.exitCode = ran->exitCode;
        outcome.err = ran->err;
        outcome.report = nlohmann::json::parse(readFile(m_folder / "setupzunaA.json"), nullptr, false);
        check(outcome, c);
        return outcome;
    }

    standin::TdsStandin &server() { return m_server; }

  private:
    static Outcome &fail(Outcome &outcome, const std::string &text)
    {
        outcome.problems += text + "; ";
        return outcome;
    }

    void prepareFolder(int port)
    {
        fs::create_directories(m_folder);
        std::error_code linked;
        fs::create_hard_link(ZUNA_SETUPZUNA, m_folder / "setupzuna", linked);
        if (linked)
            fs::copy_file(ZUNA_SETUPZUNA, m_folder / "setupzuna");
        // One order of statements (no worker threads); short waits for the unattended
        // message boxes and for a server that does not answer.
        writeFile(m_folder / "setupzuna.ini", "[SQL]\r\nSERVER=127.0.0.1," + std::to_string(port) +
                                                  "\r\nDATABAZEINSTAL=ZIVUZ_INSTAL.DAT\r\nBEZVLAKNA=1\r\n"
                                                  "CommandTimeout=1\r\n[AUTOSTART]\r\nUSER=sa\r\n");
        writeFile(m_folder / "setupzuna.local.ini", "[AUTOSTART]\r\nMessageTimeout=1\r\n");
    }

    void check(Outcome &outcome, const Case &c)
    {
        if (c.request == 0)
            return;
        const bool faulted = std::any_of(outcome.transcript.begin(), outcome.transcript.end(),
                                         [](const TranscriptEntry &e) { return !e.fault.empty(); });
        if (!faulted)
            return; // the run ended before request k (an earlier stop): nothing to judge
        if (m_exitCode == 0)
            fail(outcome, "exit code 0 after a fault");
        checkReport(outcome);
        checkNothingAfterDrop(outcome);
        if (m_served.lock->held())
            fail(outcome, "the lock table outlived the session");
    }

    void checkReport(Outcome &outcome)
    {
        const std::string text = readFile(m_folder / "setupzunaA.json");
        const nlohmann::json report = nlohmann::json::parse(text, nullptr, false);
        if (report.is_discarded() || !report.is_object()) {
            fail(outcome, "no setupzunaA.json");
            return;
        }
        if (!report["startFailure"].is_null() && m_exitCode == 2)
            return; // nothing started: the launch stopped before the database
        const nlohmann::json &databases = report["databases"];
        if (!databases.is_array() || databases.empty()) {
            fail(outcome, "the report names no database");
            return;
        }
        const nlohmann::json &db = databases[0];
        if (db["outcome"] == "reinstalled")
            fail(outcome, "the report says reinstalled");
        if (db["step"].is_null())
            fail(outcome, "the report names no step");
        if (db["error"].is_null() && db["firstError"].is_null())
            fail(outcome, "the report names no error");
    }

    // The server closed the connection with the fatal error: nothing more may arrive on it.
    static void checkNothingAfterDrop(Outcome &outcome)
    {
        const auto faulted = std::find_if(outcome.transcript.begin(), outcome.transcript.end(),
                                          [](const TranscriptEntry &e) { return e.fault == "fatal"; });
        if (faulted == outcome.transcript.end())
            return;
        const bool later = std::any_of(std::next(faulted), outcome.transcript.end(), [&](const TranscriptEntry &e) {
            return e.connection == faulted->connection && isRequest(e);
        });
        if (later)
            fail(outcome, "a request arrived on the dropped connection");
    }

    TempDir m_dir;
    standin::TdsStandin m_server;
    standin::ServedFixture m_served;
    fs::path m_folder = m_dir.path() / "Program Zuna";
    int m_exitCode = -1;
};

// The cases: every request for the error, a spread for the slower kinds.
std::vector<Case> sweepCases(int requests)
{
    std::vector<Case> cases;
    for (int k = 1; k <= requests; ++k)
        cases.push_back({Fault::Kind::Error, k});
    constexpr int kSpread = 7; // deterministic: every 7th request, shifted per kind
    for (int k = 1; k <= requests; k += kSpread)
        cases.push_back({Fault::Kind::Fatal, k});
    for (int k = 4; k <= requests; k += kSpread)
        cases.push_back({Fault::Kind::Timeout, k});
    return cases;
}

TEST(FaultSweep, EveryRequestFailingInTurnNeverEndsAsASuccess)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const ServerFixture fixture = loadServerFixture();
    Outcome clean = SweepCase(fixture).run({Fault::Kind::Error, 0});
    ASSERT_TRUE(clean.problems.empty()) << clean.problems;
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    ASSERT_GT(clean.requests, 50);

    const std::vector<Case> cases = sweepCases(clean.requests);
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < cases.size(); i = next++) {
                const Case &c = cases[i];
                Outcome outcome = SweepCase(fixture).run(c);
                if (outcome.problems.empty())
                    continue;
                std::lock_guard lock(mutex);
                failures.push_back(std::string(standin::faultName(c.kind)) + ":" + std::to_string(c.request) + " " +
                                   outcome.problems);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    std::printf("fault sweep: %d requests, %zu cases on %u workers\n", clean.requests, cases.size(), workers);
    std::sort(failures.begin(), failures.end());
    for (const std::string &failure : failures)
        ADD_FAILURE() << failure;
}

// The launch itself records a refused login in the run report.
TEST(FaultSweep, RefusedLoginIsRecordedByTheLaunch)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Launch wrong;
    wrong.password = "špatné heslo";
    const Outcome outcome = SweepCase(loadServerFixture()).run({Fault::Kind::Error, 0}, wrong);
    ASSERT_TRUE(outcome.problems.empty()) << outcome.problems;
    EXPECT_EQ(outcome.exitCode, 2);
    ASSERT_TRUE(outcome.report.is_object());
    EXPECT_EQ(outcome.report["startFailure"], "login_refused");
}

// A server older than SQL Server 2012 is refused at sign-in for its version, not as a login.
TEST(FaultSweep, ServerOlderThanElevenIsAVersionFailure)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SweepCase sweep(loadServerFixture());
    sweep.server().setServerVersion(10, 50, 6000);
    const Outcome outcome = sweep.run({Fault::Kind::Error, 0});
    ASSERT_TRUE(outcome.problems.empty()) << outcome.problems;
    EXPECT_EQ(outcome.exitCode, 2);
    ASSERT_TRUE(outcome.report.is_object());
    EXPECT_EQ(outcome.report["startFailure"], "server_version");
}

// A file-size limit of the process: the log's writes fail, the run goes on to its end and
// says the log is incomplete; its success stays a success.
TEST(FaultSweep, FileSizeLimitNeverEndsTheRun)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Launch limited;
    limited.fileLimitKb = 8;
    const Outcome outcome = SweepCase(loadServerFixture()).run({Fault::Kind::Error, 0}, limited);
    ASSERT_TRUE(outcome.problems.empty()) << outcome.problems;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    ASSERT_TRUE(outcome.report.is_object()) << "no report";
    EXPECT_EQ(outcome.report["logIncomplete"], true);
    EXPECT_EQ(outcome.report["databases"][0]["outcome"], "reinstalled");
    EXPECT_NE(outcome.err.find("neúplný"), std::string::npos) << outcome.err;
}

} // namespace

} // namespace zuna::test
