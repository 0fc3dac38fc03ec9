// The SQL helpers: results, report texts, timing lines, masking and the text routines.
#include "database/sql_helpers.h"

#include "database/local_ip.h"

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace zuna {
namespace {

using test::FakeAnswer;
using test::FakeSqlServer;
using test::TestContext;
using namespace std::chrono_literals;

// The ways a statement can fail: on a closed connection, with an error number and text from the
// server, or with no error details at all. The reporting functions word each one differently.
enum class Failure { DataAccess, Driver, NoErrorObject };

// A server, a context over it and an open connection to "zIvuz_A".
class SqlFixture : public testing::Test {
  protected:
    SqlFixture()
    {
        connection = server.factory().create();
        connection->setConnectionString("Driver={FreeTDS};Server={srv};Database={zIvuz_A};UID={sa};PWD={Tajne1}");
        // The value reappears in the "ConnectionTimeaut je 7000" trace lines that the tests below
        // compare.
        connection->setCommandTimeout(7000);
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(connection->open());
    }

    // Makes the statement sql fail in the given way.
    void fail(const std::string &sql, Failure failure)
    {
        switch (failure) {
        case Failure::DataAccess:
            // Affects every later statement on this connection and not just sql, unlike the other
            // two kinds, which are bound to the exact text.
            connection->close();
            return;
        case Failure::Driver:
            server.onExact(sql, FakeAnswer::error(208, "Invalid object name 't'."));
            return;
        case Failure::NoErrorObject:
            server.onExact(sql, FakeAnswer::failWithoutError());
            return;
        }
    }

    // Needed before a statement by tests that compare its begin, timeout and end lines. Without it
    // a quick successful statement leaves the log empty, as the 30-second timing case checks.
    void trace() { t.setIni("[DEBUG]\r\nPriorita=9\r\n"); }
    // Compares whole entries without their line prefix; logContains below searches the raw log,
    // prefix included.
    bool logHas(const std::string &text) const
    {
        const auto texts = t.runLogTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    bool logContains(const std::string &part) const { return t.runLog().find(part) != std::string::npos; }

    // Declared first because the context and the connection are made from its factory. Members are
    // destroyed in reverse order, so the server outlives both.
    FakeSqlServer server;
    TestContext t{&server.factory()};
    std::unique_ptr<DbConnection> connection;
};

// ---- _OpenSQL

class OpenSqlTest : public SqlFixture {};

TEST_F(OpenSqlTest, ReturnsTheResultOnItsFirstRowAndTraces)
{
    trace();
    server.onExact("select a from t", FakeAnswer::table({"a"}, {{"1"}, {"2"}}));
    auto result = _OpenSQL(t.ctx, *connection, "select a from t");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->asString("a"), "1");
    // The list is compared whole, so reading a column must add no line of its own after the
    // closing one.
    EXPECT_EQ(t.runLogTexts(), (std::vector<std::string>{"Zacatek prikazu select a from t", "ConnectionTimeaut je 7000",
                                                         "Konec prikazu select a from t"}));
    EXPECT_TRUE(t.ui.messages.empty());
}

struct OpenFailureCase {
    Failure failure;
    const char *title;
    const char *text;
};

class OpenSqlFailureTest : public SqlFixture, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenSqlFailureTest, ReportsWithTheSqlTextAndReturnsNothing)
{
    const OpenFailureCase &c = GetParam();
    fail("select * from t", c.failure);
    EXPECT_FALSE(_OpenSQL(t.ctx, *connection, "select * from t"));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].caption, c.title);
    EXPECT_EQ(t.ui.messages[0].text, c.text);
    // The entry is caption, blank, text. The captions for this function already end in a blank, so
    // two blanks stand between the parts in the log.
    EXPECT_TRUE(logHas(std::string(c.title) + " " + c.text)); // logged without filter
    EXPECT_TRUE(t.ctx.state.FBylaChyba); // a failed statement is an error of the run
}

// Without an error object the text simply ends after the statement, under the same caption as a
// data access error. A driver error has its own caption and also names the connected database
// before the server's message.
const OpenFailureCase kOpenFailures[] = {
    {Failure::DataAccess, "Chyba u SQL příkazu ", "Chyba u SQL příkazu select * from t Connection is not open"},
    {Failure::Driver, "Chyba sql příkazu ",
     "Chyba sql příkazu \"select * from tDatabasezIvuz_A Invalid object name 't'."},
    {Failure::NoErrorObject, "Chyba u SQL příkazu ", "Chyba u SQL příkazu select * from t"},
};
INSTANTIATE_TEST_SUITE_P(Kinds, OpenSqlFailureTest, testing::ValuesIn(kOpenFailures));

// The read row by row fails as the held read does, and the caller learns of it.
TEST_P(OpenSqlFailureTest, RowByRowReadReportsAsTheHeldRead)
{
    const OpenFailureCase &c = GetParam();
    fail("select * from t", c.failure);
    EXPECT_FALSE(openSqlEachRow(t.ctx, *connection, "select * from t", [](const DbResultSet &) {}));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].caption, c.title);
    EXPECT_EQ(t.ui.messages[0].text, c.text);
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
}

TEST_F(OpenSqlTest, SilentModeLogsButShowsNothing)
{
    // Only the message is held back: the call still returns nothing and the log still gets the
    // full report, so an unattended run can be examined afterwards.
    t.ctx.state.TichyRezim = true;
    fail("select * from t", Failure::Driver);
    EXPECT_FALSE(_OpenSQL(t.ctx, *connection, "select * from t"));
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_TRUE(logContains("Chyba sql příkazu \"select * from t"));
}

TEST_F(OpenSqlTest, MissingColumnIsReportedAsDataAccessError)
{
    server.onExact("select a from t", FakeAnswer::table({"a"}, {{"1"}}));
    auto result = _OpenSQL(t.ctx, *connection, "select a from t");
    ASSERT_TRUE(result);
    // The statement itself succeeded, so the error arises only on this access, which yields an
    // empty text. The report quotes the statement although only a column name is passed here, so
    // the result has to remember its SQL.
    EXPECT_EQ(result->asString("b"), "");
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].caption, "Chyba u SQL příkazu ");
    EXPECT_EQ(t.ui.messages[0].text, "Chyba u SQL příkazu select a from t Field 'b' not found");
}

// Each row is handed over alone, in order; a column the result lacks is reported once per
// read, after the statement's closing trace line, where the held read's caller meets it.
TEST_F(OpenSqlTest, RowByRowReadHandsOverEachRowAndReportsMissingColumnsAfterTheRead)
{
    trace();
    // The middle row is NULL and has to arrive as nullopt, not as an empty text. The last one
    // holds a non-ASCII letter, a quote and a brace that must pass through unchanged.
    server.onExact("select a from t", FakeAnswer::table({"a"}, {{"1"}, {std::nullopt}, {"ř'}"}}));
    std::vector<DbValue> seen;
    ASSERT_TRUE(openSqlEachRow(t.ctx, *connection, "select a from t", [&](const DbResultSet &row) {
        EXPECT_EQ(row.rowCount(), 1);
        seen.push_back(row.value("a"));
        // The missing column is read on the second of three rows. The third row must still be
        // delivered, so this error does not end the read.
        if (seen.size() == 2) {
            EXPECT_EQ(row.asString("b"), "");
        }
    }));
    EXPECT_EQ(seen, (std::vector<DbValue>{"1", std::nullopt, "ř'}"}));
    const std::vector<std::string> lines = t.runLogTexts();
    const auto closing = std::find(lines.begin(), lines.end(), "Konec prikazu select a from t");
    ASSERT_NE(closing, lines.end());
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "Chyba u SQL příkazu select a from t Field 'b' not found");
    // The search starts at the closing trace line, not at the beginning of the log; this is what
    // proves the report came after the read had finished.
    EXPECT_NE(std::find_if(closing, lines.end(),
                           [](const std::string &line) { return line.find("Field 'b' not found") != std::string::npos; }),
              lines.end());
}

// The two cases stand on either side of the limit: 30 seconds is still silent and 31 is written.
struct TimingCase {
    int seconds;
    bool written;
};

class OpenSqlTimingTest : public SqlFixture, public testing::WithParamInterface<TimingCase> {};

// The timing line goes to the log even when tracing is off.
TEST_P(OpenSqlTimingTest, SlowQueryWritesItsTimeWithTheFirst30Characters)
{
    const TimingCase &c = GetParam();
    // The hook moves the test clock while the statement runs, so the measured time is exact and
    // nothing really waits.
    server.setStatementHook(
        [&](const FakeSqlServer::Statement &) { t.clock.advance(std::chrono::seconds(c.seconds)); });
    // The cut counts characters, not bytes. The first 30 characters end at "tabul" but take 33
    // bytes, because three of the letters need two bytes each; a cut at 30 bytes would end at
    // "ta".
    const std::string sql = "select název, číslo from tabulka_s_dlouhým_jménem";
    ASSERT_TRUE(_OpenSQL(t.ctx, *connection, sql));
    const std::string line = "Čas " + std::to_string(c.seconds) + " pro SQL příkaz select název, číslo from tabul";
    EXPECT_EQ(logHas(line), c.written) << t.runLog();
    // Tracing is off here, so the timing line is the only entry there can be.
    EXPECT_EQ(t.runLogTexts().size(), c.written ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Seconds, OpenSqlTimingTest, testing::Values(TimingCase{30, false}, TimingCase{31, true}));

TEST_F(OpenSqlTest, PasswordIsMaskedInReportsAndLog)
{
    // With tracing on, the log holds the statement's trace lines besides the error report, so the
    // search at the end covers those as well.
    trace();
    t.ctx.state.FPassword = "Tajne1";
    fail("ALTER LOGIN sa WITH PASSWORD = 'Tajne1'", Failure::Driver);
    EXPECT_FALSE(_OpenSQL(t.ctx, *connection, "ALTER LOGIN sa WITH PASSWORD = 'Tajne1'"));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text.find("Tajne1"), std::string::npos);
    EXPECT_NE(t.ui.messages[0].text.find("PASSWORD = '*****'"), std::string::npos);
    EXPECT_EQ(t.runLog().find("Tajne1"), std::string::npos);
}

// ---- _ExecSQL

class ExecSqlTest : public SqlFixture {};

TEST_F(ExecSqlTest, SuccessTracesAndWritesNoTimingLine)
{
    trace();
    // Sixty seconds is well past the limit at which _OpenSQL writes its timing line, so the exact
    // list below shows that _ExecSQL has no such line.
    server.setStatementHook([&](const FakeSqlServer::Statement &) { t.clock.advance(60s); });
    EXPECT_TRUE(_ExecSQL(t.ctx, *connection, "update t set a = 1"));
    EXPECT_EQ(t.runLogTexts(),
              (std::vector<std::string>{"Zacatek prikazu update t set a = 1", "ConnectionTimeaut je 7000",
                                        "Konec prikazu update t set a = 1"}));
    // The statement reaches the server once and unaltered, with nothing sent before or after it.
    EXPECT_EQ(server.sqlTexts(), (std::vector<std::string>{"update t set a = 1"}));
}

struct ExecFailureCase {
    Failure failure;
    const char *title;
    const char *text;
};

class ExecSqlFailureTest : public SqlFixture, public testing::WithParamInterface<ExecFailureCase> {};

TEST_P(ExecSqlFailureTest, ReportsAndReturnsFalse)
{
    const ExecFailureCase &c = GetParam();
    fail("delete from t", c.failure);
    EXPECT_FALSE(_ExecSQL(t.ctx, *connection, "delete from t"));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].caption, c.title);
    EXPECT_EQ(t.ui.messages[0].text, c.text);
    EXPECT_TRUE(logHas(std::string(c.title) + " " + c.text));
    EXPECT_TRUE(t.ctx.state.FBylaChyba); // a failed statement is an error of the run
}

// These texts are not those of _OpenSQL. A data access error is set off by " / ", while a driver
// error follows a bare "/", which stays at the end when there is no error object. The captions
// differ by kind too.
const ExecFailureCase kExecFailures[] = {
    {Failure::DataAccess, "Chyba u SQL prikazu", "Chyba u SQL prikazu delete from t / Connection is not open"},
    {Failure::Driver, "Chyba u SQL prikazu  AA ", "Neznama chyba u SQL prikazu delete from t/Invalid object name 't'."},
    {Failure::NoErrorObject, "Chyba u SQL prikazu BB ", "Neznama chyba u SQL prikazu delete from t/"},
};
INSTANTIATE_TEST_SUITE_P(Kinds, ExecSqlFailureTest, testing::ValuesIn(kExecFailures));

// ---- _SQLString and _SQLInt

struct ScalarCase {
    const char *name;
    std::optional<FakeAnswer> answer; // nullopt: the query fails
    const char *text;
    // -1 means the query failed, while a missing row and a NULL both give 0. The text form gives
    // \"\" for all three, so only the number lets a caller notice a failure, and then only where
    // -1 is no valid value.
    std::int64_t number;
};

class SqlScalarTest : public SqlFixture, public testing::WithParamInterface<ScalarCase> {};

TEST_P(SqlScalarTest, FirstColumnOfFirstRow)
{
    const ScalarCase &c = GetParam();
    if (c.answer)
        server.onExact("select x", *c.answer);
    else
        fail("select x", Failure::Driver);
    EXPECT_EQ(_SQLString(t.ctx, *connection, "select x"), c.text);
    EXPECT_EQ(_SQLInt(t.ctx, *connection, "select x"), c.number);
    // Both calls above run the query, so a failure is reported twice, once for each.
    EXPECT_EQ(t.ui.messages.size(), c.answer ? 0u : 2u);
    // Each call sets the waiting cursor and puts the default one back. The same list is expected
    // in the failure case, so the cursor must be restored on that path too.
    EXPECT_EQ(t.ui.cursors, (std::vector<CursorKind>{CursorKind::SqlWait, CursorKind::Default, CursorKind::SqlWait,
                                                     CursorKind::Default}));
}

// The first case has two columns and two rows so that taking the wrong cell would show: only 42 is
// right, not 7 or 3.
const ScalarCase kScalarCases[] = {
    {"Value", FakeAnswer::table(std::vector<std::string>{"a", "b"}, {{"42", "7"}, {"3", "1"}}), "42", 42},
    {"NoRow", FakeAnswer::table({"a"}, {}), "", 0},
    {"Null", FakeAnswer::table({"a"}, {{std::nullopt}}), "", 0},
    {"Failure", std::nullopt, "", -1},
};
INSTANTIATE_TEST_SUITE_P(Cases, SqlScalarTest, testing::ValuesIn(kScalarCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- _updateSqlWorkI

class UpdateSqlWorkITest : public SqlFixture {};

TEST_F(UpdateSqlWorkITest, SuccessWritesEntryStatementTimeoutAndExitLines)
{
    trace();
    EXPECT_TRUE(_updateSqlWorkI(t.ctx, *connection, "SET ARITHABORT ON"));
    // The entry and exit lines enclose the statement's own lines, and the wording is "prikazu je",
    // unlike the "prikazu" of _OpenSQL and _ExecSQL.
    EXPECT_EQ(t.runLogTexts(),
              (std::vector<std::string>{"Z TFrm_srvMain._updateSqlWorkI", "Zacatek prikazu je SET ARITHABORT ON",
                                        "ConnectionTimeaut je 7000", "Konec prikazu je SET ARITHABORT ON",
                                        "K TFrm_srvMain._updateSqlWorkI"}));
}

TEST_F(UpdateSqlWorkITest, SlowStatementWritesItsWholeTextWithPriorityZero)
{
    // The statement has 50 characters and is expected whole, where _OpenSQL would keep only the
    // first 30.
    const std::string sql = "exec dbo.velmi_dlouha_procedura_s_dlouhym_jmenem 1";
    server.setStatementHook([&](const FakeSqlServer::Statement &) { t.clock.advance(31s); });
    EXPECT_TRUE(_updateSqlWorkI(t.ctx, *connection, sql));
    EXPECT_EQ(t.runLogTexts(), (std::vector<std::string>{"Čas 31 pro SQL příkaz " + sql}));
    // The main writer's line carries the memory figure.
    EXPECT_TRUE(logContains(" MB ]Čas 31"));
}

struct WorkFailureCase {
    Failure failure;
    const char *text;
};

class UpdateSqlWorkIFailureTest : public SqlFixture, public testing::WithParamInterface<WorkFailureCase> {};

TEST_P(UpdateSqlWorkIFailureTest, ReportsThroughTheErrorReport)
{
    const WorkFailureCase &c = GetParam();
    fail("drop table t", c.failure);
    EXPECT_FALSE(_updateSqlWorkI(t.ctx, *connection, "drop table t"));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].caption, "Chyba u SQL prikazu");
    EXPECT_EQ(t.ui.messages[0].text, c.text);
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
    // The state keeps the error as caption, blank, text, so it can be read after the message is
    // gone.
    EXPECT_EQ(t.ctx.state.FBylaChybaText, std::string("Chyba u SQL prikazu ") + c.text);
}

// The texts follow the pattern of _ExecSQL, but the caption is the same for all three kinds, so
// only the text tells them apart.
const WorkFailureCase kWorkFailures[] = {
    {Failure::DataAccess, "Chyba u SQL prikazu drop table t / Connection is not open"},
    {Failure::Driver, "Neznama chyba u SQL prikazu drop table t/Invalid object name 't'."},
    {Failure::NoErrorObject, "Neznama chyba u SQL prikazu drop table t/"},
};
INSTANTIATE_TEST_SUITE_P(Kinds, UpdateSqlWorkIFailureTest, testing::ValuesIn(kWorkFailures));

TEST_F(UpdateSqlWorkITest, WorkerHandsLinesAndReportsToTheUiThread)
{
    trace();
    fail("bad", Failure::Driver);
    // Atomic because the worker sets it while this thread polls it. The two plain results are read
    // only after join, which makes the worker's writes visible here.
    std::atomic<bool> done{false};
    bool okResult = false;
    bool badResult = true;
    std::thread worker([&] {
        okResult = _updateSqlWorkI(t.ctx, *connection, "good");
        badResult = _updateSqlWorkI(t.ctx, *connection, "bad");
        done = true;
    });
    // This thread plays the UI thread and must keep processing events while the worker runs.
    // Joining straight away would leave nobody to take the lines and reports the worker hands
    // over.
    while (!done)
        t.ui.processEvents();
    worker.join();
    EXPECT_TRUE(okResult);
    EXPECT_FALSE(badResult);
    EXPECT_GT(t.ui.handedOff, 0);
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_TRUE(logHas("Konec prikazu je good"));
    EXPECT_TRUE(logHas("Chyba u SQL prikazu Neznama chyba u SQL prikazu bad/Invalid object name 't'."));
    // Only the output moves to the UI thread; the statement itself must run on the worker, or a
    // long one would block the window.
    EXPECT_NE(server.statements()[0].thread, std::this_thread::get_id());
}

TEST_F(UpdateSqlWorkITest, ErrorsLeaveNoTraceWhileTheyAreNotReported)
{
    // With FHlasitChyby off, the return value is the one sign of failure left: no error flag, no
    // message and no log entry. Callers that switch it off have to check the result.
    t.ctx.state.FHlasitChyby = false;
    fail("bad", Failure::Driver);
    EXPECT_FALSE(_updateSqlWorkI(t.ctx, *connection, "bad"));
    EXPECT_FALSE(t.ctx.state.FBylaChyba);
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_TRUE(t.runLogTexts().empty());
}

// ---- _CheckSQLVersion

struct VersionCase {
    const char *version;
    bool tooOld;
    const char *message; // nullptr: none
};

class CheckSqlVersionTest : public SqlFixture, public testing::WithParamInterface<VersionCase> {};

TEST_P(CheckSqlVersionTest, ReportsServersThatAreTooOld)
{
    const VersionCase &c = GetParam();
    server.setServerVersion(c.version);
    // True means the server is too old, so the result reads the other way round from the success
    // values of the functions above.
    EXPECT_EQ(_CheckSQLVersion(t.ctx, *connection), c.tooOld);
    // The version is logged in every case, accepted or not.
    EXPECT_TRUE(logHas(std::string("Verze MSSQL ") + c.version));
    if (!c.message) {
        EXPECT_TRUE(t.ui.messages.empty());
        return;
    }
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].caption, "Chyba verze ");
    EXPECT_EQ(t.ui.messages[0].text, c.message);
    EXPECT_TRUE(logHas(std::string("Chyba verze  ") + c.message));
}

// The build number matters only for 10.00, where 4000 passes and 2531 does not; 10.50.1600 is
// accepted despite its lower build. Otherwise the major number decides, with 9 as the lowest
// accepted. One that cannot be read counts as 0, so "xx.00.2039" is reported as too old.
const VersionCase kVersionCases[] = {
    {"10.50.1600", false, nullptr},
    {"09.00.5000", false, nullptr},
    {"15.00.2000", false, nullptr},
    {"10.00.4000", false, nullptr},
    {"10.00.2531", true,
     "Verze MSSQL je 10.00.2531 má být minimálně 10.00.4000 (SP2) (MSSQL 2008) - stáhněte a nainstalujte verzi z "
     "https://www.microsoft.com/downloads/en/details.aspx?FamilyID=8FBFC1DE-D25E-4790-88B5-7DDA1F1D4E17"},
    {"08.00.2039", true, "Verze MSSQL je 8 ma být 9 (MSSQL 2005) - nainstalujte např. MSDE2000 z našeho CD"},
    {"xx.00.2039", true, "Verze MSSQL je 0 ma být 9 (MSSQL 2005) - nainstalujte např. MSDE2000 z našeho CD"},
};
INSTANTIATE_TEST_SUITE_P(Versions, CheckSqlVersionTest, testing::ValuesIn(kVersionCases));

class CheckSqlVersionPageTest : public SqlFixture {};

TEST_F(CheckSqlVersionPageTest, VersionPageComesFromTheLocalSettings)
{
    // Written before the check runs, so that the page from the settings takes the place of the
    // built-in one at the end of the message.
    test::writeFile(t.ctx.state.localSettingsPath, "[DOWNLOAD]\nSql2008Sp2Url=https://mirror.example/sp2\n");
    server.setServerVersion("10.00.1600");
    EXPECT_TRUE(_CheckSQLVersion(t.ctx, *connection));
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_TRUE(t.ui.messages[0].text.ends_with("nainstalujte verzi z https://mirror.example/sp2"));
}

// ---- _PosN, _ReplaceAll, _LocalIP

struct PosNCase {
    const char *substring;
    const char *text;
    int n;
    // Counted from 1, with 0 for "not found".
    int position;
};

class PosNTest : public testing::TestWithParam<PosNCase> {};

TEST_P(PosNTest, PositionOfTheNthOccurrence)
{
    const PosNCase &c = GetParam();
    EXPECT_EQ(_PosN(c.substring, c.text, c.n), c.position);
}

// The search goes on after the whole occurrence, so matches do not overlap: the second "aa" in
// "aaaaa" is at 3, not 2, and "1000" holds "00" only once. An empty substring and an n below 1
// give 0.
const PosNCase kPosNCases[] = {
    {".", "10.00.4000", 1, 3}, {".", "10.00.4000", 2, 6}, {".", "10.00.4000", 3, 0}, {".", "10", 1, 0},
    {".", "10.00", 0, 0},      {".", "10.00", -1, 0},     {"", "10.00", 1, 0},       {"aa", "aaaaa", 2, 3},
    {"0", "a0b0", 2, 4},       {"00", "1000", 2, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, PosNTest, testing::ValuesIn(kPosNCases));

struct ReplaceCase {
    const char *text;
    const char *oldText;
    const char *newText;
    // A "u" in either case makes the search ignore case, also among other letters as in "rfu".
    // Without it only the exact spelling is replaced.
    const char *flags;
    const char *result;
};

class ReplaceAllTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesEveryOccurrenceFromTheLeft)
{
    const ReplaceCase &c = GetParam();
    EXPECT_EQ(_ReplaceAll(c.text, c.oldText, c.newText, c.flags), c.result);
}

// Inserted text is not searched again: "aaaa" with "aa" replaced by "a" gives "aa", where a
// repeated search would go on to "a". An empty search text leaves the input as it is instead of
// looping.
const ReplaceCase kReplaceCases[] = {
    {"USE [db] use [db]", "use", "X", "", "USE [db] X [db]"},
    {"USE [db] use [db] Use", "use", "X", "U", "X [db] X [db] X"},
    {"USE [db] use", "use", "X", "rfu", "X [db] X"},
    {"aaaa", "aa", "a", "", "aa"},
    {"abc", "", "x", "U", "abc"},
    {"x%DB%y%DB%", "%DB%", "zIvuz_A", "",
     "xzIvuz_Ay"
     "zIvuz_A"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllTest, testing::ValuesIn(kReplaceCases));

TEST(LocalIpTest, FirstAddressOfAnInterfaceThatIsUpAndNoLoopback)
{
    using A = NetworkAddress;
    // An empty list falls back to the loopback address, and so does a list whose only other
    // interface is down. Of several that qualify, the first in the list wins.
    EXPECT_EQ(pickLocalIp({}), "127.0.0.1");
    EXPECT_EQ(pickLocalIp({A{"127.0.0.1", true, true}, A{"10.0.0.5", false, false}}), "127.0.0.1");
    EXPECT_EQ(pickLocalIp({A{"127.0.0.1", true, true}, A{"10.0.0.5", false, false}, A{"192.168.57.12", true, false},
                           A{"172.16.0.1", true, false}}),
              "192.168.57.12");
}

TEST(LocalIpTest, AnswersTheMachinesOwnAddress)
{
    // Taken separately from the list that _LocalIP reads, so the comparison relies on the
    // machine's interfaces staying the same between the two calls.
    const std::vector<NetworkAddress> addresses = networkAddresses();
    const std::string address = _LocalIP();
    EXPECT_EQ(address, pickLocalIp(addresses));
    const bool listed = std::any_of(addresses.begin(), addresses.end(), [&](const NetworkAddress &a) {
        return a.ipv4 == address && a.up && !a.loopback;
    });
    // A machine with no other active interface is allowed to answer with the loopback address, so
    // the test also passes without a network.
    EXPECT_TRUE(listed || address == "127.0.0.1") << address;
    // The loopback interface is always listed: the list comes from the system, not a fallback.
    EXPECT_TRUE(std::any_of(addresses.begin(), addresses.end(), [](const NetworkAddress &a) { return a.loopback; }));
}

} // namespace
} // namespace zuna
