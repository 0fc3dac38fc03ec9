// The script runner: where batches run, its result, progress, masking and worker mode.
#include "database/script_runner.h"

#include "database/script_splitter.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace zuna {
namespace {

using namespace std::chrono_literals;
using test::FakeAnswer;
using test::FakeSqlServer;
using test::TestContext;
using Lines = std::vector<std::string>;

constexpr int kData = 1; // the data connection is the first the server makes
// The four worker connections, numbered in the order the server makes them, after the data
// connection.
const std::set<int> kWorkerConnections = {2, 3, 4, 5};

// Gives each test a fake server and an open data connection, made first so that it gets number 1.
// Silent mode is on by default; tests that look at the message of a failing batch switch it off.
class ScriptRunnerTest : public testing::Test {
  protected:
    void SetUp() override
    {
        auto &data = t.ctx.state.ADC_data;
        data = server.factory().create();
        data->setConnectionString("Driver={FreeTDS};Server={s};Database={zIvuz_A};UID={sa};PWD={x}");
        // Appears again in the log lines of the worker batches, which shows that the workers take
        // over this timeout.
        data->setCommandTimeout(600);
        ASSERT_TRUE(data->open());
        t.ctx.state.TichyRezim = true;
    }

    // Lets the trace lines into the run log. Tests that count or compare those lines have to call
    // it before the run.
    void traceEverything() { t.setIni("[DEBUG]\r\nPriorita=9\r\n"); }

    // A set, so it tells which connections were used and not how often.
    std::set<int> connectionsUsed() const
    {
        std::set<int> used;
        for (const auto &s : server.statements())
            used.insert(s.connection);
        return used;
    }

    // Counts log entries, not occurrences: an entry that holds the part twice counts once.
    std::size_t logLinesWith(const std::string &part) const
    {
        const auto texts = t.runLogTexts();
        return static_cast<std::size_t>(
            std::count_if(texts.begin(), texts.end(), [&](const std::string &s) { return s.find(part) != s.npos; }));
    }

    // Declared before the context, which keeps a pointer to this server's factory, and so
    // destroyed after it.
    FakeSqlServer server;
    TestContext t{&server.factory()};
};

// --- one after another on the data connection ---

TEST_F(ScriptRunnerTest, BatchesRunInOrderOnTheDataConnection)
{
    // The empty line adds nothing to its batch, " go\t" ends a batch without any text and sends
    // nothing, and "GO 2" is no separator but stays in the text. Eight lines thus give three
    // batches, the last one without a GO.
    const Lines script = {"create table a (x int)", "", "GO", " go\t", "insert a values (1)", "GO 2", "GO", "select 1"};
    EXPECT_EQ(parserSQL(t.ctx, script, 0, false), ScriptOutcome::Done);
    EXPECT_EQ(server.sqlTexts(),
              (Lines{"create table a (x int)\r\n", "insert a values (1)\r\nGO 2\r\n", "select 1\r\n"}));
    EXPECT_EQ(connectionsUsed(), std::set<int>{kData});
    EXPECT_EQ(server.connectionsCreated(), 1);
}

TEST_F(ScriptRunnerTest, BlankTrailingBatchIsNotRunButABlankBatchBeforeGoIs)
{
    // Spaces before a GO are text and are sent as "  \r\n"; the same kind of line at the end of
    // the script is dropped.
    EXPECT_EQ(parserSQL(t.ctx, Lines{"  ", "GO", "a", "GO", " \t"}, 0, false), ScriptOutcome::Done);
    EXPECT_EQ(server.sqlTexts(), (Lines{"  \r\n", "a\r\n"}));
}

TEST_F(ScriptRunnerTest, OnlyGoLinesRunNothing)
{
    // A share of 5 points is given, so the empty progress list shows that a GO without a batch
    // does not move it.
    EXPECT_EQ(parserSQL(t.ctx, Lines{"GO", "go", "GO"}, 5, false), ScriptOutcome::Done);
    EXPECT_TRUE(server.sqlTexts().empty());
    EXPECT_TRUE(t.ui.progress.empty());
}

TEST_F(ScriptRunnerTest, FailingBatchMakesTheResultTrueAndTheRestStillRuns)
{
    // The match is on the whole text sent, including the line end the runner adds.
    server.onExact("bad\r\n", FakeAnswer::error(208, "Invalid object name 'x'."));
    EXPECT_EQ(parserSQL(t.ctx, Lines{"bad", "GO", "good"}, 0, false), ScriptOutcome::BatchFailed);
    EXPECT_EQ(server.sqlTexts(), (Lines{"bad\r\n", "good\r\n"}));
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
    // Made of the batch text, a slash and the server's message.
    EXPECT_EQ(t.ctx.state.FBylaChybaText,
              "Chyba u SQL prikazu Neznama chyba u SQL prikazu bad\r\n/Invalid object name 'x'.");
}

TEST_F(ScriptRunnerTest, FailingTrailingBatchMakesTheResultTrue)
{
    server.onExact("bad\r\n", FakeAnswer::error(208, "Invalid object name 'x'."));
    EXPECT_EQ(parserSQL(t.ctx, Lines{"good", "GO", "bad"}, 0, false), ScriptOutcome::BatchFailed);
}

TEST_F(ScriptRunnerTest, PlaceholdersAreFilledInBeforeTheBatchRuns)
{
    t.ctx.state.FNAZEVINSTAL = "ZIVUZ_INSTALC";
    t.ctx.state.FJmeno = "admin";
    t.ctx.state.FServer = "srv";
    parserSQL(t.ctx, Lines{"select * from /*%ZIVUZ_INSTAL%*//*%R_%*/T", "GO", "exec p '%$jmeno%', '%$SQLServer%'"}, 0,
              false);
    EXPECT_EQ(server.sqlTexts(), (Lines{"select * from ZIVUZ_INSTALC..R_T\r\n", "exec p 'admin', 'srv'\r\n"}));
}

TEST_F(ScriptRunnerTest, LinesOfACrLfTextRunWithoutStrayCarriageReturns)
{
    // The split lines come without their ends and the runner adds "\r\n" itself; a carriage return
    // left on a line would be sent twice.
    parserSQL(t.ctx, splitScriptLines("create proc a as select 1\r\nGO\r\ncreate proc b as select 2\r\n"), 0, false);
    EXPECT_EQ(server.sqlTexts(), (Lines{"create proc a as select 1\r\n", "create proc b as select 2\r\n"}));
}

TEST_F(ScriptRunnerTest, ScriptTextRunsAsItsLinesWould)
{
    // Mixes "\r\n", "\n" and a lone "\r", each of which has to end a line in both forms of the
    // script.
    const std::string text = "create proc a as\r\nselect 1\r\nGO\n\ncreate proc b as select 2\rgo\r\nselect 'last'";
    std::vector<int> byLines;
    std::vector<int> byText;
    // Takes the place of the normal progress step and leaves progressPosition alone, so both runs
    // count from the same start.
    t.ctx.pozice = [&](Context &, int position) { byLines.push_back(position); };
    EXPECT_EQ(parserSQL(t.ctx, splitScriptLines(text), 10, false), ScriptOutcome::Done);
    const Lines sentByLines = server.sqlTexts();
    // Without this the second comparison would also see the statements of the first run.
    server.clearStatements();
    t.ctx.pozice = [&](Context &, int position) { byText.push_back(position); };

    EXPECT_EQ(parserSQL(t.ctx, std::string_view(text), 10, false), ScriptOutcome::Done);

    EXPECT_EQ(server.sqlTexts(), sentByLines);
    EXPECT_EQ(sentByLines.size(), 3u);
    EXPECT_EQ(byText, byLines);
    // Zero-based GO line times share, divided by the line count: 10 * 2 / 7 is 2 and 10 * 5 / 7 is
    // 7.
    EXPECT_EQ(byText, (std::vector<int>{2, 7})); // 7 lines, GO at 2 and 5
}

TEST_F(ScriptRunnerTest, WritesEntryAndExitLines)
{
    traceEverything();
    parserSQL(t.ctx, Lines{"a"}, 0, false);
    const auto texts = t.runLogTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Z TFrm_srvMain.parserSQL");
    EXPECT_EQ(texts.back(), "K TFrm_srvMain.parserSQL");
}

TEST_F(ScriptRunnerTest, WithoutDataConnectionReportsAndFails)
{
    // The missing connection is noticed before any worker is made: the one connection counted
    // below is the fixture's own.
    t.ctx.state.ADC_data.reset();
    EXPECT_EQ(parserSQL(t.ctx, Lines{"a"}, 0, true), ScriptOutcome::BatchFailed);
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
    EXPECT_EQ(server.connectionsCreated(), 1);
}

TEST(UpravTextTest, ReturnsTheSameLinesInTheSameOrder)
{
    TestContext t;
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    const Lines script = {"b", "", "GO", "a"};
    EXPECT_EQ(UpravText(t.ctx, script, "8.1"), script);
    EXPECT_EQ(UpravText(t.ctx, script, ""), script);
    const std::string original = "create procedure b as select 1\r\n\r\nGO\r\na";
    std::string text = original;
    // The address proves a move only for a text too long for the string's internal buffer, since a
    // short one is copied even when moved. Keep the text well above that size; here it has 39
    // characters.
    const char *const storage = text.data();
    const std::string moved = UpravText(t.ctx, std::move(text), "8.1");
    EXPECT_EQ(moved, original);
    EXPECT_EQ(moved.data(), storage); // moved, not copied
    EXPECT_EQ(t.runLogTexts(), (Lines{"Z TFrm_srvMain.UpravText", "K TFrm_srvMain.UpravText",
                                      "Z TFrm_srvMain.UpravText", "K TFrm_srvMain.UpravText",
                                      "Z TFrm_srvMain.UpravText", "K TFrm_srvMain.UpravText"}));
}

// --- progress ---

struct ProgressCase {
    const char *name;
    int base;
    int posun;
    std::size_t lineCount;
    // Zero-based indexes of the lines that become GO; the position is worked out from them.
    std::vector<std::size_t> goLines;
    std::vector<int> positions;
};

const ProgressCase kProgressCases[] = {
    {"HalfWayOfTenPoints", 70, 10, 100, {50}, {75}},
    {"WholePartOfTheShare", 0, 7, 100, {9, 29, 99}, {0, 2, 6}},
    {"NoSpanNoProgress", 40, 0, 100, {50}, {}},
    {"EveryBatchMovesItEvenWhenUnchanged", 10, 1, 10, {2, 4}, {10, 10}},
};

class ScriptRunnerProgressTest : public ScriptRunnerTest, public testing::WithParamInterface<ProgressCase> {};

TEST_P(ScriptRunnerProgressTest, GoesThroughPozice)
{
    const ProgressCase &c = GetParam();
    // Lines after the last GO still run as a trailing batch but report no position, so the first
    // case has one entry.
    Lines script(c.lineCount, "select 1");
    for (std::size_t r : c.goLines)
        script[r] = "GO";
    t.ctx.state.progressPosition = c.base;
    std::vector<int> positions;
    t.ctx.pozice = [&](Context &, int position) { positions.push_back(position); };
    parserSQL(t.ctx, script, c.posun, false);
    EXPECT_EQ(positions, c.positions);
}

INSTANTIATE_TEST_SUITE_P(ScriptRunner, ScriptRunnerProgressTest, testing::ValuesIn(kProgressCases),
                         [](const testing::TestParamInfo<ProgressCase> &info) { return info.param.name; });

// --- the password a placeholder put in ---

class ScriptRunnerMaskTest : public ScriptRunnerTest, public testing::WithParamInterface<bool> {};

// Runs once with workers and once on the data connection, as the failing batch takes a different
// way through the runner in each.
TEST_P(ScriptRunnerMaskTest, PasswordNeverShowsInLogMessageOrErrorText)
{
    const bool threads = GetParam();
    const std::string secret = "S3cr3t!pw";
    traceEverything();
    // In silent mode the message of a failing batch is not shown, and the message checks below
    // would have nothing to look at.
    t.ctx.state.TichyRezim = false;
    t.ctx.state.FPassword = secret;
    // The server's own message quotes the password, so masking the batch text alone would not be
    // enough.
    server.onRegex("CREATE LOGIN", FakeAnswer::error(15118, "Password validation failed: '" + secret + "'."));
    const Lines script = {"CREATE LOGIN u WITH PASSWORD = '%$Heslo%'", "GO", "select 1"};

    parserSQL(t.ctx, script, 0, threads);

    const Lines sent = server.sqlTexts();
    // The server has to get the real password. Without this check, a placeholder that was never
    // filled in would pass the searches below.
    ASSERT_NE(std::find(sent.begin(), sent.end(), "CREATE LOGIN u WITH PASSWORD = '" + secret + "'\r\n"), sent.end());
    EXPECT_EQ(t.runLog().find(secret), std::string::npos) << t.runLog();
    EXPECT_GE(logLinesWith("CREATE LOGIN u WITH PASSWORD = '*****'"), 2u); // the trace line and the error
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text.find(secret), std::string::npos);
    EXPECT_NE(t.ui.messages[0].text.find("'*****'"), std::string::npos);
    EXPECT_EQ(t.ctx.state.FBylaChybaText.find(secret), std::string::npos);
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
}

INSTANTIATE_TEST_SUITE_P(ScriptRunner, ScriptRunnerMaskTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "Workers" : "DataConnection";
                         });

// --- worker connections ---

// n procedure batches, each followed by a GO line.
Lines procedures(int n, const std::string &prefix = "create procedure p")
{
    // Three lines a batch, so the GO of batch i is at index 3 * i + 2, and the script ends with a
    // GO, leaving no trailing batch.
    Lines script;
    for (int i = 0; i < n; ++i) {
        script.push_back(prefix + std::to_string(i) + " as");
        script.push_back("select " + std::to_string(i));
        script.push_back("GO");
    }
    return script;
}

TEST_F(ScriptRunnerTest, WorkerBatchesRunOnFourOwnConnectionsNeverShared)
{
    // Makes the batches overlap; if they ended at once, one worker could take them all and the
    // lower bounds below would not hold.
    server.setDelay(5ms);
    const Lines script = procedures(24);
    EXPECT_EQ(parserSQL(t.ctx, script, 10, true), ScriptOutcome::Done);

    // The data connection and four workers.
    EXPECT_EQ(server.connectionsCreated(), 5);
    EXPECT_EQ(server.opensSucceeded(), 5);
    EXPECT_EQ(server.sqlTexts().size(), 24u);
    // Which workers get batches is the scheduler's choice; never the data connection.
    const std::set<int> used = connectionsUsed();
    // std::includes needs both ranges sorted, which a std::set gives.
    EXPECT_TRUE(std::includes(kWorkerConnections.begin(), kWorkerConnections.end(), used.begin(), used.end()));
    EXPECT_GE(used.size(), 2u);
    EXPECT_EQ(server.concurrentUseViolations(), 0);
    EXPECT_GE(server.maxConcurrentStatements(), 2);
    EXPECT_LE(server.maxConcurrentStatements(), 4);
    for (const auto &s : server.statements()) {
        EXPECT_NE(s.thread, std::this_thread::get_id());
        EXPECT_EQ(s.database, "zIvuz_A");
    }
    EXPECT_GT(t.ui.processEventsCalls.load(), 0);
}

TEST_F(ScriptRunnerTest, WorkersHandEveryLogLineToTheUiThread)
{
    traceEverything();
    server.setDelay(1ms);
    EXPECT_EQ(parserSQL(t.ctx, procedures(12), 0, true), ScriptOutcome::Done);
    EXPECT_EQ(logLinesWith("Zacatek prikazu je create procedure p"), 12u);
    EXPECT_EQ(logLinesWith("Konec prikazu je create procedure p"), 12u);
    EXPECT_EQ(logLinesWith("ConnectionTimeaut je 600"), 12u);
    // At least five lines for each of the twelve batches have to be handed over.
    EXPECT_GE(t.ui.handedOff.load(), 12 * 5);
}

// Worker batches hold their connections until the UI thread has gone on processing events
// for a while: a runner that stopped serving events while it waits for room in the queue
// (more batches than four workers and the queue's depth) or for the end would leave them
// waiting.
TEST_F(ScriptRunnerTest, UiKeepsProcessingEventsWhileWorkersRun)
{
    // Atomic, as the hook runs on several worker threads at once.
    std::atomic<int> stalled{0};
    server.setStatementHook([&](const FakeSqlServer::Statement &) {
        // Each statement waits for five more rounds of event processing, counted from its own
        // arrival. The deadline turns a runner that stands still into a count instead of a test
        // that hangs.
        const int target = t.ui.processEventsCalls.load() + 5;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (t.ui.processEventsCalls.load() < target) {
            if (std::chrono::steady_clock::now() > deadline) {
                ++stalled;
                return;
            }
            std::this_thread::sleep_for(100us);
        }
    });
    EXPECT_EQ(parserSQL(t.ctx, procedures(100), 0, true), ScriptOutcome::Done);
    EXPECT_EQ(stalled.load(), 0);
    EXPECT_EQ(server.sqlTexts().size(), 100u);
}

TEST_F(ScriptRunnerTest, ScriptWithoutGoRunsOnTheDataConnectionInThreadMode)
{
    // Without a GO the whole script is the trailing batch, and that one belongs to the data
    // connection even in thread mode.
    EXPECT_EQ(parserSQL(t.ctx, Lines{"create procedure p as", "select 1"}, 0, true), ScriptOutcome::Done);
    EXPECT_EQ(server.sqlTexts(), (Lines{"create procedure p as\r\nselect 1\r\n"}));
    EXPECT_EQ(connectionsUsed(), std::set<int>{kData});
    EXPECT_EQ(server.opensSucceeded(), 5); // the workers are opened all the same
}

TEST_F(ScriptRunnerTest, TrailingBatchRunsOnTheDataConnectionInThreadMode)
{
    Lines script = procedures(3);
    script.push_back("select 'last'");
    parserSQL(t.ctx, script, 0, true);
    EXPECT_EQ(server.sqlTextsOf(kData), (Lines{"select 'last'\r\n"}));
}

TEST_F(ScriptRunnerTest, BezVlaknaSettingKeepsEverythingOnTheDataConnection)
{
    // Wins over the thread argument passed below: no worker connection is even created.
    t.ctx.state.FBezVlakna = true;
    parserSQL(t.ctx, procedures(6), 0, true);
    EXPECT_EQ(server.connectionsCreated(), 1);
    EXPECT_EQ(server.sqlTextsOf(kData).size(), 6u);
}

TEST_F(ScriptRunnerTest, MarkedBatchRunsOnTheDataConnectionWhileEveryWorkerIsBusy)
{
    // The four worker batches hold their connections until the marked batch has arrived;
    // a runner that waited for a free slot first would stall here until the timeout.
    std::promise<void> markedArrived;
    std::shared_future<void> arrived = markedArrived.get_future().share();
    std::atomic<int> timedOut{0};
    server.setStatementHook([&](const FakeSqlServer::Statement &s) {
        if (s.connection == kData) {
            // A promise can be set only once, so the script may hold just one batch for the data
            // connection. It ends with a GO, which leaves no trailing batch to arrive there as a
            // second.
            markedArrived.set_value();
            return;
        }
        if (arrived.wait_for(5s) != std::future_status::ready)
            ++timedOut;
    });
    // The marked batch comes after the four others, so every worker can already be busy when its
    // turn comes.
    Lines script = procedures(4);
    script.insert(script.end(), {"/*$BEZVLAKNA*/ create procedure marked as select 1", "GO"});

    EXPECT_EQ(parserSQL(t.ctx, script, 0, true), ScriptOutcome::Done);

    EXPECT_EQ(timedOut.load(), 0);
    EXPECT_EQ(server.sqlTextsOf(kData), (Lines{"/*$BEZVLAKNA*/ create procedure marked as select 1\r\n"}));
    EXPECT_EQ(server.sqlTexts().size(), 5u);
    EXPECT_EQ(server.concurrentUseViolations(), 0);
}

// Workers make their batch's text out of the script themselves; the mark counts once the
// values are filled in, so a value that holds it moves its batch to the data connection.
TEST_F(ScriptRunnerTest, WorkerBatchesOfATextGetTheirValuesAndTheMarkCountsAfterThem)
{
    // The first batch has no mark in the script and gets it from this value, which sends it to the
    // data connection. The second has none even when filled in and stays with a worker.
    t.ctx.state.FPassword = "x/*$BEZVLAKNA*/'y";
    t.ctx.state.FJmeno = "spr\xC3\xA1vce";
    const std::string text = "create proc a as select '%$Heslo%'\r\n\r\nGO\ncreate proc b as\rselect '%$Jmeno%'\n"
                             "GO\r\n/*$BEZVLAKNA*/ select 3\r\nGO";
    EXPECT_EQ(parserSQL(t.ctx, std::string_view(text), 0, true), ScriptOutcome::Done);
    EXPECT_EQ(server.sqlTextsOf(kData),
              (Lines{"create proc a as select 'x/*$BEZVLAKNA*/'y'\r\n", "/*$BEZVLAKNA*/ select 3\r\n"}));
    Lines sent = server.sqlTexts();
    EXPECT_EQ(sent.size(), 3u);
    // Searched for instead of compared by place, because a worker's batch may arrive before or
    // after those on the data connection.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "create proc b as\r\nselect 'spr\xC3\xA1vce'\r\n"), sent.end());
}

TEST_F(ScriptRunnerTest, FailingWorkerBatchIsReportedButLeavesTheResultFalse)
{
    server.onRegex("p1 as", FakeAnswer::error(2714, "There is already an object named 'p1' in the database."));
    // A batch that fails on a worker sets the error state and the log, but not the outcome. The
    // next test runs the same failure on the data connection, where it does change the outcome.
    EXPECT_EQ(parserSQL(t.ctx, procedures(4), 0, true), ScriptOutcome::Done);
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
    EXPECT_NE(t.runLog().find("Chyba u SQL prikazu Neznama chyba u SQL prikazu create procedure p1 as\r\nselect 1\r\n/"
                              "There is already an object named 'p1' in the database. \r\n"),
              std::string::npos);
}

TEST_F(ScriptRunnerTest, SameFailingBatchMarkedForTheDataConnectionMakesTheResultTrue)
{
    // The prefix puts the mark into each of the four batches, so all of them leave the workers
    // although thread mode is asked for.
    server.onRegex("p1 as", FakeAnswer::error(2714, "There is already an object named 'p1' in the database."));
    EXPECT_EQ(parserSQL(t.ctx, procedures(4, "/*$BEZVLAKNA*/create procedure p"), 0, true), ScriptOutcome::BatchFailed);
    EXPECT_EQ(server.sqlTextsOf(kData).size(), 4u);
}

TEST_F(ScriptRunnerTest, UnexpectedFailureInsideAWorkerTaskIsReported)
{
    // The exception is thrown on the worker's thread. It has to be caught there and reported like
    // an SQL error, with its text in the place of the server's message.
    server.setStatementHook([](const FakeSqlServer::Statement &s) {
        if (s.sql.find("p2 as") != std::string::npos)
            throw std::runtime_error("spadlo");
    });
    EXPECT_EQ(parserSQL(t.ctx, procedures(4), 0, true), ScriptOutcome::Done);
    EXPECT_NE(t.runLog().find(
                  "Chyba u SQL prikazu Neznama chyba u SQL prikazu create procedure p2 as\r\nselect 2\r\n/spadlo \r\n"),
              std::string::npos);
    // The other batches still run, and the one that threw is counted too.
    EXPECT_EQ(server.sqlTexts().size(), 4u);
}

TEST_F(ScriptRunnerTest, WorkerConnectionThatCannotOpenEndsTheRunBeforeAnyBatch)
{
    // The data connection and two workers open, the third worker fails, and the fourth is never
    // made.
    server.failOpensAfter(3, {DbError{"Login failed for user 'sa'.", 18456, "28000"}});
    EXPECT_EQ(parserSQL(t.ctx, procedures(4), 10, true), ScriptOutcome::ConnectionFailed);
    EXPECT_TRUE(server.sqlTexts().empty());
    EXPECT_EQ(server.connectionsCreated(), 4); // the data connection and three workers
    EXPECT_TRUE(t.ui.progress.empty());
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
    EXPECT_EQ(t.ctx.state.FBylaChybaText, "Chyba Login failed for user 'sa'.");
    EXPECT_EQ(logLinesWith("Chyba Login failed for user 'sa'."), 1u);
    // Silent mode hides SQL errors, not the end of this database's reinstall.
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "Login failed for user 'sa'.");
}

// --- lost connections ---

TEST_F(ScriptRunnerTest, FatalErrorOnAWorkerStopsTheRunAndTheDeadConnectionIsNeverReused)
{
    // Unlike the plain error for the same batch above, a fatal one costs the connection and so
    // ends the run with ConnectionFailed.
    server.onRegex("p1 as", FakeAnswer::fatal(3624, "A system assertion check has failed."));
    const Lines script = procedures(200);

    EXPECT_EQ(parserSQL(t.ctx, script, 0, true), ScriptOutcome::ConnectionFailed);

    EXPECT_EQ(server.deadConnectionUses(), 0);
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "A system assertion check has failed.");
    // Holds only the server's message, without the text of the batch, as the loss concerns the
    // whole run.
    EXPECT_EQ(t.ctx.state.FBylaChybaText, "Chyba A system assertion check has failed.");
    EXPECT_EQ(logLinesWith("A system assertion check has failed."), 1u);
}

TEST_F(ScriptRunnerTest, ServerStoppedMidRunGivesOneReport)
{
    t.ctx.state.TichyRezim = false;
    // All four workers may meet the loss at nearly the same time, yet one message and one log line
    // have to come out.
    server.stopAfter(20);

    EXPECT_EQ(parserSQL(t.ctx, procedures(400), 0, true), ScriptOutcome::ConnectionFailed);

    EXPECT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(logLinesWith("Communication link failure"), 1u);
    // A worker records its loss before it takes another batch, and then every batch is
    // skipped: past the twentieth statement each worker sends at most one more.
    EXPECT_EQ(server.deadConnectionUses(), 0);
    EXPECT_LE(server.sqlTexts().size(), 20u + 4u);
}

TEST_F(ScriptRunnerTest, LostDataConnectionEndsTheRunWithoutFurtherBatches)
{
    server.onExact("b\r\n", FakeAnswer::fatal(0, "Communication link failure", "08S01"));
    EXPECT_EQ(parserSQL(t.ctx, Lines{"a", "GO", "b", "GO", "c", "GO", "d"}, 0, false),
              ScriptOutcome::ConnectionFailed);
    // Neither "c" nor the trailing "d" is sent once the connection is lost.
    EXPECT_EQ(server.sqlTexts(), (Lines{"a\r\n", "b\r\n"}));
    EXPECT_EQ(server.deadConnectionUses(), 0);
    EXPECT_EQ(t.ui.messages.size(), 1u);
}

TEST_F(ScriptRunnerTest, ProgressInThreadModeFollowsTheScript)
{
    std::vector<int> positions;
    t.ctx.pozice = [&](Context &, int position) { positions.push_back(position); };
    t.ctx.state.progressPosition = 82;
    parserSQL(t.ctx, procedures(10), 10, true); // 30 lines, GO at 2, 5, ..., 29
    // 82 + 10 * 2 / 30 is 82, 82 + 10 * 5 / 30 is 83, and so on up to 82 + 10 * 29 / 30, which is
    // 91. The steps follow the order of the script, whichever worker finishes first.
    EXPECT_EQ(positions, (std::vector<int>{82, 83, 84, 85, 86, 87, 88, 89, 90, 91}));
}

} // namespace
} // namespace zuna
