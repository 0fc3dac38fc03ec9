// The fixture run with every statement failing in turn, once per kind of failure: the
// database is never called reinstalled after a failure, nothing is sent on a dropped
// connection, the lock goes, and a run that dropped objects says what it left undone.
#include "tests/engine/run/run_fixture.h"

#include <set>

namespace zuna::engine::test {

namespace {

using zuna::test::FakeAnswer;
using Statement = zuna::test::FakeSqlServer::Statement;

struct FaultKind {
    const char *name;
    FakeAnswer answer;
    bool drops; // the server closes the connection
};

FakeAnswer queryTimeout()
{
    FakeAnswer answer = FakeAnswer::error(0, "[FreeTDS][SQL Server]Query timeout expired", "HYT00");
    answer.errors.push_back(DbError{"[FreeTDS][SQL Server]Operation canceled", 0, "HY008"});
    return answer;
}

std::vector<FaultKind> faultKinds()
{
    return {
        {"error", FakeAnswer::error(50000, "Injected error", "42000").withSeverity(16), false},
        {"fatal", FakeAnswer::fatal(50000, "Injected fatal error").withSeverity(20), true},
        {"dropped", FakeAnswer::connectionDropped(), true},
        {"timeout", queryTimeout(), false},
    };
}

// One run of the fixture; a test of its own so that each case has a fresh server.
class SweepRun : public RunTest {
  public:
    void TestBody() override {}
    using RunTest::ctx;
    using RunTest::lock;
    using RunTest::masterConnection;
    using RunTest::server;

    // Runs with the k-th statement (from 1) answered by fault; 0: no fault.
    bool run(int k, const FakeAnswer &fault)
    {
        prepareWholeRun([this, k, fault](const Statement &s) -> std::optional<FakeAnswer> {
            ++m_seen;
            m_reportsOff.push_back(!ctx.state.FHlasitChyby);
            const auto &databases = ctx.state.runRecord.databases;
            m_afterDatabase.push_back(!databases.empty() && databases.back().finished);
            m_texts.push_back(s.sql);
            if (m_seen == k) {
                m_faultConnection = s.connection;
                return fault;
            }
            return std::nullopt;
        });
        return runWholeSequence();
    }

    const DatabaseRun *entry() const
    {
        const auto &databases = ctx.state.runRecord.databases;
        return databases.empty() ? nullptr : &databases.front();
    }

    int m_seen = 0;
    int m_faultConnection = 0;
    std::vector<bool> m_reportsOff; // per statement: error reports were off (C09182's actions)
    std::vector<bool> m_afterDatabase; // per statement: sent after the database's reinstall ended
    std::vector<std::string> m_texts;
};

bool dropsAnObject(const std::vector<std::string> &texts)
{
    for (const std::string &sql : texts) {
        for (const char *kind : {")> 0  drop procedure ", ")> 0  drop VIEW ", ")> 0  drop trigger ", ")> 0  drop function "})
            if (sql.find(kind) != std::string::npos)
                return true;
    }
    return false;
}

TEST(FaultSweepTest, EveryStatementFailingInTurn)
{
    SweepRun clean;
    ASSERT_TRUE(clean.run(0, FakeAnswer::ok()));
    ASSERT_NE(clean.entry(), nullptr);
    ASSERT_EQ(clean.entry()->outcome, DatabaseOutcome::Reinstalled) << clean.ctx.state.FBylaChybaText;
    const int statements = clean.m_seen;
    ASSERT_GT(statements, 50);

    // Tolerated by design: statements sent while error reports are off, i.e. while the
    // customer's actions of C09182 run (their own SQL, the open-transaction check after each,
    // and the progress row). A dropped connection there still ends the database.
    std::set<int> tolerated;
    for (int k = 1; k <= statements; ++k)
        if (clean.m_reportsOff[static_cast<std::size_t>(k - 1)])
            tolerated.insert(k);
    // After the database: the release of the lock. The database's outcome stands; a lock
    // left by a failed release goes with the session when the program ends (the process
    // sweep of tests/e2e sees that end), which this in-process server does not model.
    std::set<int> release;
    for (int k = 1; k <= statements; ++k)
        if (clean.m_afterDatabase[static_cast<std::size_t>(k - 1)])
            release.insert(k);

    int cases = 0;
    for (const FaultKind &kind : faultKinds()) {
        for (int k = 1; k <= statements; ++k) {
            SCOPED_TRACE(std::string(kind.name) + " at statement " + std::to_string(k) + ": " +
                         clean.m_texts[static_cast<std::size_t>(k - 1)].substr(0, 160));
            SweepRun sweep;
            const bool went = sweep.run(k, kind.answer);
            ++cases;
            EXPECT_EQ(sweep.server.deadConnectionUses(), 0) << "statements sent on a dropped connection";
            const bool masterDropped = kind.drops && sweep.m_faultConnection == sweep.masterConnection;
            if (release.count(k))
                continue;
            if (!masterDropped) {
                EXPECT_FALSE(sweep.lock->exists) << "the lock outlived the run";
            }
            const DatabaseRun *entry = sweep.entry();
            if (!entry) {
                EXPECT_FALSE(went) << "a stop before the database must stop the launch";
                continue;
            }
            const bool toleratedHere = tolerated.count(k) && !kind.drops;
            if (toleratedHere)
                continue;
            EXPECT_NE(entry->outcome, DatabaseOutcome::Reinstalled) << "a failure reported as a success";
            EXPECT_FALSE(entry->step.empty()) << "the step is not named";
            if (entry->outcome == DatabaseOutcome::Failed) {
                EXPECT_FALSE(entry->error.empty());
                if (dropsAnObject(sweep.m_texts) && entry->leftUndone.empty())
                    ADD_FAILURE() << "objects dropped, the report does not say they were left undone";
            }
            if (masterDropped) {
                EXPECT_FALSE(went) << "a lost master connection ends the batch";
            }
        }
    }
    std::printf("fault sweep: %d statements, %d cases, %zu tolerated (customer actions), %zu of the lock's release\n",
                statements, cases, tolerated.size(), release.size());
}

} // namespace

} // namespace zuna::engine::test
