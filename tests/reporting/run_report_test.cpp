// The run report's files: the history of the last runs, a damaged or unreadable history,
// the exit code of each run mode, texts that are not UTF-8, and a folder that refuses.
#include "reporting/run_report.h"

#include "foundation/file_io.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace zuna::reporting {

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Writes run reports and the run history into a temporary folder and checks both files, the exit
// code and the log. Most tests go through finishOneRun, which begins a report, records one
// database and finishes it; they then read the files back as JSON. Several first put something in
// the way, such as a broken history, a directory in place of a file or a missing folder, to show
// that finishing a run still gives its exit code and loses no older content. Runs within a test
// share one state and one folder.
class RunReportFileTest : public testing::Test {
  protected:
    // A fixed start, 17 December 2026 at 8:00, keeps the tests independent of the real clock.
    RunReportFileTest() { t.clock.wall = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 8h; }

    // A finished run of one database with the given outcome.
    int finishOneRun(const std::string &name, DatabaseOutcome outcome = DatabaseOutcome::Reinstalled)
    {
        // Must come before the database is added: it starts a fresh record, which is why a second
        // run in the same test again has its own database at index 0.
        beginRunReport(ctx);
        DatabaseRun db;
        db.name = name;
        db.outcome = outcome;
        // Without this the database counts as still open, and the run could not end as fully
        // reinstalled.
        db.finished = true;
        ctx.state.runRecord.databases.push_back(db);
        // Gives the run a length of one minute.
        t.clock.advance(1min);
        return finishRunReport(ctx);
    }

    // A missing file reads as an empty text, so tests can compare it directly; history() would
    // then throw from the JSON parser.
    std::string fileText(const std::string &path) const { return readWholeFile(path)->value_or(""); }
    json history() const { return json::parse(fileText(runHistoryPath(ctx.state))); }

    zuna::test::TestContext t;
    Context &ctx = t.ctx;
};

TEST_F(RunReportFileTest, HistoryKeepsTheLastRunsOldestFirst)
{
    // The history starts exactly full. Two more runs must push out old_0 and old_1, which leaves
    // old_2 in front and the new ones in the last two places.
    json full = {{"format", 1}, {"runs", json::array()}};
    for (std::size_t i = 0; i < kRunHistoryLength; ++i)
        full["runs"].push_back({{"databases", {{{"name", "old_" + std::to_string(i)}}}}});
    std::ofstream(runHistoryPath(ctx.state)) << full.dump();
    finishOneRun("zIvuz_Alfa");
    finishOneRun("zIvuz_Beta");
    const json runs = history()["runs"];
    ASSERT_EQ(runs.size(), kRunHistoryLength);
    EXPECT_EQ(runs.front()["databases"][0]["name"], "old_2");
    EXPECT_EQ(runs[kRunHistoryLength - 2]["databases"][0]["name"], "zIvuz_Alfa");
    EXPECT_EQ(runs.back()["databases"][0]["name"], "zIvuz_Beta");
    EXPECT_EQ(json::parse(fileText(runReportPath(ctx.state))), runs.back()) << "setupzunaA.json is the last run";
}

TEST_F(RunReportFileTest, MergeKeepsOlderRunsAsWritten)
{
    const json run = {{"mode", "/AUTO"}};
    // An empty text means no history yet and gives a new one with this single run.
    const auto once = mergedHistory("", run, 3);
    ASSERT_TRUE(once);
    std::string text = once->dump();
    // With a limit of 3, five runs are merged in all: "/AUTO", then "0" to "3". The oldest two
    // fall out and "1", "2" and "3" remain.
    for (int i = 0; i < 4; ++i)
        text = mergedHistory(text, {{"mode", std::to_string(i)}}, 3)->dump();
    const json merged = json::parse(text);
    ASSERT_EQ(merged["runs"].size(), 3u);
    EXPECT_EQ(merged["runs"][0]["mode"], "1");
    EXPECT_EQ(merged["runs"][2]["mode"], "3");
    // Three kinds of damage give no result: runs that is not an array, a root that is not an
    // object, and text that breaks off.
    EXPECT_FALSE(mergedHistory("{\"runs\": 5}", run, 3));
    EXPECT_FALSE(mergedHistory("[1,2]", run, 3));
    EXPECT_FALSE(mergedHistory("{\"runs\": [", run, 3));
}

TEST_F(RunReportFileTest, DamagedHistoryIsSetAsideNotLost)
{
    const std::string path = runHistoryPath(ctx.state);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the run finishes.
    std::ofstream(path) << "{\"runs\": [ broken";
    finishOneRun("zIvuz_Alfa");
    EXPECT_EQ(fileText(path + ".damaged"), "{\"runs\": [ broken");
    ASSERT_EQ(history()["runs"].size(), 1u);

    // Damaged again later: the older copy stays, the newer one takes the next free name.
    std::ofstream(path) << "[\"second\"";
    // With .damaged and .damaged.2 both taken, the next copy must go to .damaged.3 and overwrite
    // neither.
    std::ofstream(path + ".damaged.2") << "kept too";
    finishOneRun("zIvuz_Beta");
    EXPECT_EQ(fileText(path + ".damaged"), "{\"runs\": [ broken");
    EXPECT_EQ(fileText(path + ".damaged.2"), "kept too");
    EXPECT_EQ(fileText(path + ".damaged.3"), "[\"second\"");
    ASSERT_EQ(history()["runs"].size(), 1u);
    EXPECT_NE(t.runLog().find("odložena jako " + path + ".damaged.3"), std::string::npos) << t.runLog();
}

TEST_F(RunReportFileTest, HistoryThatCannotBeLockedIsNotWritten)
{
    // The lock file cannot be opened: the history stays as it was, the run's own report is
    // written, and the reason is logged.
    const std::string path = runHistoryPath(ctx.state);
    // A directory under the lock's name makes opening it for writing fail, even for root.
    std::filesystem::create_directory(path + ".lock");
    // A damaged history on purpose: with the lock it would be set aside, so its unchanged text
    // shows that the step was not reached.
    std::ofstream(path) << "{\"runs\": [ broken";
    EXPECT_EQ(finishOneRun("zIvuz_Alfa"), kExitAllReinstalled);
    EXPECT_EQ(fileText(path), "{\"runs\": [ broken");
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged")) << "nothing done without the lock";
    EXPECT_FALSE(fileText(runReportPath(ctx.state)).empty());
    EXPECT_NE(t.runLog().find("Záznam reinstalace se nepodařilo zapsat: " + path + ".lock"), std::string::npos)
        << t.runLog();
}

TEST_F(RunReportFileTest, RunsEndingAtOnceInTwoProcessesAreAllKept)
{
    constexpr int kRuns = 20; // each; both together stay within the history's length
    // Both processes write 20 runs, 40 together. If the history were shorter, the normal trimming
    // would drop runs and look like a lost update.
    static_assert(2 * kRuns <= kRunHistoryLength);
    const auto finishRuns = [&](const std::string &prefix) {
        for (int i = 0; i < kRuns; ++i)
            finishOneRun(prefix + std::to_string(i));
    };
    // The child gets its own copy of the state but works in the same folder, so the two meet only
    // in the files.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        finishRuns("zIvuz_Potomek_");
        ::_exit(0); // none of the test's own clean-up in this copy
    }
    // Runs before the wait, so that both processes write at the same time.
    finishRuns("zIvuz_Rodič_");
    int status = 0;
    // The history is read only after the child has ended; otherwise its last runs could be
    // missing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::set<std::string> names;
    const json runs = history()["runs"];
    for (const json &run : runs)
        names.insert(run["databases"][0]["name"].get<std::string>());
    // A set drops duplicates, so 40 names mean that no run was overwritten by the other process.
    EXPECT_EQ(names.size(), 2u * kRuns);
    for (int i = 0; i < kRuns; ++i) {
        EXPECT_TRUE(names.contains("zIvuz_Potomek_" + std::to_string(i))) << i;
        EXPECT_TRUE(names.contains("zIvuz_Rodič_" + std::to_string(i))) << i;
    }
    EXPECT_EQ(t.runLog().find("nepodařilo"), std::string::npos) << t.runLog();
    EXPECT_FALSE(std::filesystem::exists(runHistoryPath(ctx.state) + ".damaged"));
}

TEST_F(RunReportFileTest, UnreadableHistoryIsLeftAlone)
{
    // Something that exists and cannot be read as a file (root reads any file).
    const std::string path = runHistoryPath(ctx.state);
    std::filesystem::create_directory(path);
    // The file inside shows afterwards that the directory was neither replaced nor emptied.
    std::ofstream(path + "/keep") << "x";
    EXPECT_EQ(finishOneRun("zIvuz_Alfa"), kExitAllReinstalled);
    EXPECT_EQ(fileText(path + "/keep"), "x");
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
    EXPECT_FALSE(fileText(runReportPath(ctx.state)).empty()) << "the run's own report is still written";
    EXPECT_NE(t.runLog().find("Záznam reinstalace se nepodařilo zapsat"), std::string::npos);
}

TEST_F(RunReportFileTest, FolderThatRefusesKeepsTheExitCode)
{
    // Neither folder exists, so no file of the report can be created there; the exit code must
    // come from the record alone.
    ctx.state.FTemp = (t.dir.path() / "missing" / "folder").string();
    EXPECT_EQ(finishOneRun("zIvuz_Alfa", DatabaseOutcome::Skipped), kExitNotAllReinstalled);
}

TEST_F(RunReportFileTest, BeginRemovesTheLastRunsReport)
{
    finishOneRun("zIvuz_Alfa");
    beginRunReport(ctx);
    // Only the report of the last run goes. A program that stops midway then leaves no old report
    // that could pass for its own, while the history stays.
    EXPECT_FALSE(std::filesystem::exists(runReportPath(ctx.state)));
    EXPECT_TRUE(std::filesystem::exists(runHistoryPath(ctx.state)));
}

TEST_F(RunReportFileTest, TextThatIsNotUtf8IsReplacedNotLost)
{
    beginRunReport(ctx);
    DatabaseRun db;
    db.name = "zIvuz_Alfa";
    // 0x9A cannot start a UTF-8 character and 0xE8 is not continued by the space after it, so each
    // becomes one U+FFFD and the readable rest stays.
    db.error = "Chyba \x9a\xe8 cp1250";
    db.finished = true;
    ctx.state.runRecord.databases.push_back(db);
    // No outcome was set: a finished database with the default outcome does not count as
    // reinstalled.
    EXPECT_EQ(finishRunReport(ctx), kExitNotAllReinstalled);
    const json report = json::parse(fileText(runReportPath(ctx.state)));
    EXPECT_EQ(report["databases"][0]["error"], "Chyba \xEF\xBF\xBD\xEF\xBF\xBD cp1250");
}

TEST_F(RunReportFileTest, DeliveryOfEachReportWithItsReasonMasked)
{
    finishOneRun("zIvuz_Alfa");
    EXPECT_EQ(json::parse(fileText(runReportPath(ctx.state)))["reports"],
              json::parse(R"({"mail": {"outcome": "not_sent", "reason": null},
                              "rest": {"outcome": "not_sent", "reason": null}})"))
        << "a run that never reached the reports";

    // Set before the run so that the reason below, which contains the same text, is masked. The
    // mask is five asterisks whatever the length.
    ctx.state.FPassword = "Adm1n;\"x";
    beginRunReport(ctx);
    ctx.state.runRecord.mail = Delivery{DeliveryOutcome::Failed, "smtp://mail:25: Login denied Adm1n;\"x"};
    ctx.state.runRecord.rest = Delivery{DeliveryOutcome::NotConfigured, "chybí [REPORT] RestHostPublic nebo RestPassword"};
    // This run has no database and a start failure, and its report still carries both deliveries.
    finishRunReport(ctx, StartFailure::Stopped);
    const json reports = json::parse(fileText(runReportPath(ctx.state)))["reports"];
    EXPECT_EQ(reports["mail"], json({{"outcome", "failed"}, {"reason", "smtp://mail:25: Login denied *****"}}));
    EXPECT_EQ(reports["rest"], json({{"outcome", "not_configured"},
                                     {"reason", "chybí [REPORT] RestHostPublic nebo RestPassword"}}));
    EXPECT_EQ(history()["runs"].back()["reports"], reports);
    // The second run had to parse the first one's reports object; a format it refused would leave
    // one run and a .damaged file.
    EXPECT_EQ(history()["runs"].size(), 2u) << "a history with reports is read back, not set aside";
    EXPECT_FALSE(std::filesystem::exists(runHistoryPath(ctx.state) + ".damaged"));
}

// One start mode: the flags as set at start, the mode name expected in the report and the
// program's exit code.
struct ModeCase {
    const char *name;
    bool autoStart, zunaStart, sluzbaStart;
    const char *mode;
    int programCode; // for a run with a skipped database
};

// In the last row both FAutoStart and FZunaStart are set, and FZunaStart decides: the mode is
// /ZUNASTART and the code 0, not the 1 of /AUTO.
const ModeCase kModes[] = {
    {"Interactive", false, false, false, "interactive", 0},
    {"Auto", true, false, false, "/AUTO", 1},
    {"SluzbaStart", false, false, true, "/SLUZBASTART", 1},
    {"ZunaStartAfterSignIn", true, true, false, "/ZUNASTART", 0}, // a person's run
};

// Adds only the parameter, so the mode cases use the same helpers and clock.
class RunModeTest : public RunReportFileTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(RunModeTest, ExitCodeOnlyForTheUnattendedModes)
{
    const ModeCase &c = GetParam();
    ctx.state.FAutoStart = c.autoStart;
    ctx.state.FZunaStart = c.zunaStart;
    ctx.state.FSluzbaStart = c.sluzbaStart;
    // The run's own code is the same in all modes; only programExitCode makes a difference between
    // them.
    EXPECT_EQ(finishOneRun("zIvuz_Alfa", DatabaseOutcome::Skipped), kExitNotAllReinstalled);
    EXPECT_EQ(programExitCode(ctx.state), c.programCode);
    EXPECT_EQ(json::parse(fileText(runReportPath(ctx.state)))["mode"], c.mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, RunModeTest, testing::ValuesIn(kModes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RunExitCodeTest, Rule)
{
    RunRecord record;
    EXPECT_EQ(runExitCode(record), kExitNothingStarted) << "no database";
    DatabaseRun done;
    done.finished = true;
    done.outcome = DatabaseOutcome::Reinstalled;
    // Two databases, so that one good result beside a bad one can be checked.
    record.databases = {done, done};
    EXPECT_EQ(runExitCode(record), kExitAllReinstalled);
    for (DatabaseOutcome outcome :
         {DatabaseOutcome::ReinstalledWithErrors, DatabaseOutcome::Skipped, DatabaseOutcome::Failed}) {
        // Overwrites the outcome left by the previous pass; the first database stays reinstalled
        // throughout, and one lesser outcome is enough to change the code.
        record.databases[1].outcome = outcome;
        EXPECT_EQ(runExitCode(record), kExitNotAllReinstalled);
    }
    record.databases[1] = DatabaseRun{}; // still open: the program stopped inside it
    // The outcome alone is not enough: finished is still false in the fresh entry, so the run does
    // not count as complete.
    record.databases[1].outcome = DatabaseOutcome::Reinstalled;
    EXPECT_EQ(runExitCode(record), kExitNotAllReinstalled);
    record.databases[1] = done;
    // A start failure outranks the databases: both are finished and reinstalled again, yet the
    // code is that of a run where nothing started.
    record.startFailure = StartFailure::InstallDatabaseNotRestored;
    EXPECT_EQ(runExitCode(record), kExitNothingStarted);
}

} // namespace

} // namespace zuna::reporting
