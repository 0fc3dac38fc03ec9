// The failures of a whole fixture run that once ended as a success: a failed read of the
// deploy scripts or of the column description, a server gone in the table phase, a service
// that cannot be installed, a version equal to the package's, an unwritable program folder.
#include "engine/objects/deployment.h"
#include "engine/schema/install_schema.h"
#include "foundation/trace_log.h"
#include "reporting/run_report.h"
#include "tests/engine/run/run_fixture.h"

#include <cstdlib>

namespace zuna::engine::test {

namespace {

using zuna::test::FakeAnswer;
using Statement = zuna::test::FakeSqlServer::Statement;

FakeAnswer queryTimeout()
{
    FakeAnswer answer = FakeAnswer::error(0, "[FreeTDS][SQL Server]Query timeout expired", "HYT00");
    answer.errors.push_back(DbError{"[FreeTDS][SQL Server]Operation canceled", 0, "HY008"});
    return answer;
}

class RunFailuresTest : public RunTest {
  protected:
    // The whole fixture run with statements that start with prefix answered by fault.
    bool runWith(const std::string &prefix, const FakeAnswer &fault)
    {
        prepareWholeRun([prefix, fault](const Statement &s) -> std::optional<FakeAnswer> {
            if (s.sql.starts_with(prefix))
                return fault;
            return std::nullopt;
        });
        return runWholeSequence();
    }
    const DatabaseRun &entry() const { return ctx.state.runRecord.databases.at(0); }
    bool anyDropOrAlter() const
    {
        for (const std::string &sql : server.sqlTexts())
            if (sql.find(")> 0  drop ") != std::string::npos || sql.starts_with("ALTER TABLE") ||
                sql.starts_with("drop table "))
                return true;
        return false;
    }
    int shownLossMessages() const
    {
        int shown = 0;
        for (const auto &message : t.ui.messages)
            shown += message.text.find("Spojení se serverem bylo přerušeno") != std::string::npos;
        return shown;
    }
};

struct ReadFault {
    const char *name;
    std::string prefix;
    FakeAnswer fault;
    const char *step;
};

std::vector<ReadFault> readFaults()
{
    const std::string scripts(installScriptQuery().substr(0, 40));
    const std::string columns(InstallSchema::kQuery);
    return {
        {"ScriptsError", scripts, FakeAnswer::error(50000, "Injected").withSeverity(16), "REI_INSTALSCRIPT"},
        {"ScriptsDropped", scripts, FakeAnswer::connectionDropped(), "REI_INSTALSCRIPT"},
        {"ColumnsError", columns, FakeAnswer::error(50000, "Injected").withSeverity(16), "REI_SLOUPCE"},
        {"ColumnsFatal", columns, FakeAnswer::fatal(3624, "Injected fatal").withSeverity(20), "REI_SLOUPCE"},
        {"ColumnsTimeout", columns, queryTimeout(), "REI_SLOUPCE"},
    };
}

// A read the changes depend on fails: the database fails before anything is dropped or altered.
class ReadFaultTest : public RunFailuresTest, public testing::WithParamInterface<ReadFault> {};

TEST_P(ReadFaultTest, DatabaseFailsWithNothingDropped)
{
    const ReadFault &c = GetParam();
    runWith(c.prefix, c.fault); // a lost install connection also stops the batch
    EXPECT_EQ(entry().outcome, DatabaseOutcome::Failed);
    EXPECT_EQ(entry().step, c.step);
    EXPECT_TRUE(entry().leftUndone.empty()) << "nothing was changed";
    EXPECT_FALSE(anyDropOrAlter()) << "changes after a failed read";
    EXPECT_TRUE(ctx.state.FBylaChyba);
    EXPECT_EQ(server.deadConnectionUses(), 0);
    EXPECT_FALSE(lock->exists);
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadFaultTest, testing::ValuesIn(readFaults()),
                         [](const auto &info) { return std::string(info.param.name); });

// The server goes away in the table phase: one loss message, nothing more sent on the
// connections, the step where it happened, and what the database was left with.
TEST_F(RunFailuresTest, ServerGoneInTheTablePhaseIsReportedOnceWhereItHappened)
{
    prepareWholeRun();
    // The first statement of the table synchronization after the constraints went off.
    int count = 0;
    int stopAt = 0;
    server.setStatementHook([&](const Statement &) {
        ++count;
        if (!stopAt && ctx.state.runRecord.step == "kontrolaTab")
            stopAt = count + 3;
        if (stopAt && count == stopAt)
            server.stop();
    });
    runWholeSequence();
    ASSERT_NE(stopAt, 0);
    EXPECT_EQ(entry().outcome, DatabaseOutcome::Failed);
    EXPECT_EQ(entry().step, "kontrolaTab");
    EXPECT_FALSE(entry().leftUndone.empty());
    EXPECT_LE(server.deadConnectionUses(), 1) << "only the statement that found the loss";
    EXPECT_EQ(shownLossMessages(), 1);
    // After the database ended only the lock's release tries the master connection, which
    // is not known to be gone; nothing more for the database.
    EXPECT_LE(count, stopAt + 1) << "statements after the loss";
}

// A version equal to the package's is reinstalled: the gate stops only at "older than".
TEST_F(RunFailuresTest, VersionEqualToThePackagesIsReinstalled)
{
    const auto install = fixture.database("ZIVUZ_INSTALC")->tables["REI_AKTMODULY"].rows[0][1];
    fixture.database("zIvuz_Alfa")->tables["REI_AKTMODULY"].rows[0][1] = install;
    serveFixture();
    prepareWholeRun();
    ASSERT_TRUE(runWholeSequence());
    EXPECT_EQ(entry().outcome, DatabaseOutcome::Reinstalled) << ctx.state.FBylaChybaText;
    EXPECT_EQ(entry().versionBefore, install);
}

TEST_F(RunFailuresTest, ServiceThatCannotBeInstalledIsItsOwnOutcome)
{
    ctx.state.FAutoStart = false; // the service is installed only interactively
    connectMaster();
    connectInstall();
    listProductDatabases();
    ReinstallRun run = recordingRun();
    run.hooks.InstalujSluzbu = [](Context &) { return false; };
    ctx.state.FNazevDatabaze = "zIvuz_Alfa";
    reporting::beginRunReport(ctx);
    ASSERT_TRUE(VlastniInstalace(ctx, run));
    EXPECT_EQ(reporting::finishRunReport(ctx), reporting::kExitNotAllReinstalled);
    const nlohmann::ordered_json report = reporting::runReportJson(ctx.state);
    EXPECT_EQ(report["databases"][0]["outcome"], "reinstalled_service_failed");
    EXPECT_EQ(report["databases"][0]["step"], "InstalujSluzbu");
}

// A program folder that cannot be written: the log and the reports go to the user's state
// folder, and stderr names it.
TEST_F(RunFailuresTest, UnwritableProgramFolderFallsBackToTheStateFolder)
{
    const std::string state = (t.dir.path() / "state").string();
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    ctx.state.FTemp = "/proc/self"; // not writable, even for root
    testing::internal::CaptureStderr();
    chooseOutputFolder(ctx.state);
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(ctx.state.outputFolder, state + "/setupzuna");
    EXPECT_NE(said.find(state + "/setupzuna"), std::string::npos) << said;
    reporting::beginRunReport(ctx);
    _log(ctx, "řádek logu", "0");
    reporting::finishRunReport(ctx, StartFailure::LoginRefused);
    EXPECT_TRUE(std::filesystem::exists(state + "/setupzuna/setupzunaA.log"));
    EXPECT_TRUE(std::filesystem::exists(state + "/setupzuna/setupzunaA.json"));
    EXPECT_TRUE(std::filesystem::exists(state + "/setupzuna/setupzuna.json"));
}

// A log line that cannot be written: the run goes on, says so once on stderr and in the report.
TEST_F(RunFailuresTest, FailedLogWriteMarksTheLogIncomplete)
{
    ctx.state.FTemp = (t.dir.path() / "gone").string(); // the folder does not exist
    reporting::beginRunReport(ctx);
    testing::internal::CaptureStderr();
    _log(ctx, "první", "0");
    _log(ctx, "druhý", "0");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ctx.state.runRecord.logIncomplete);
    EXPECT_EQ(said.find("neúplný"), said.rfind("neúplný")) << "said once: " << said;
    EXPECT_NE(said.find("neúplný"), std::string::npos) << said;
    EXPECT_EQ(reporting::runReportJson(ctx.state)["logIncomplete"], true);
}

} // namespace

} // namespace zuna::engine::test
