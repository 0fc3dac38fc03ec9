// The trial's report as another program reads it, the statements it counts and the objects
// it finds in the deployment's scripts, with hostile names.
#include "engine/copies/trial_changes.h"
#include "engine/copies/trial_counting.h"
#include "engine/copies/trial_report.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <thread>

namespace zuna::trial {
namespace {

// Feeds the trial's report writer, script scan, row counts and statement counter with names full
// of quotes, brackets, line breaks and Czech letters, and checks what comes out. The report is
// written to a file and parsed back, so escaping is tested the whole way. The change tests work on
// plain structs, while the counting test needs a fake server and a second thread. This password
// serves both tests that mask, and they search for its first letters to prove it is gone.
const std::string kPassword = "Tajné;heslo}'\"";

TEST(TrialReport, HostileNamesAreReadBackAsWritten)
{
    // The last name has a NUL byte inside. A string built from the bare literal would stop there,
    // so the length is given as sizeof minus one, which leaves out just the terminator.
    const std::vector<std::string> names = {
        "a'b\"c", "{x};DROP TABLE y;--", "řádek\r\nnový\tznak", "Žluťoučký kůň", std::string(300, 'N') + "ř",
        std::string("nul\0uvnitř", sizeof "nul\0uvnitř" - 1)};
    test::TestContext t;
    TrialReport report;
    report.database = names[0];
    report.copy = names[1];
    report.firstError = names[2];
    report.firstErrorStatement = names[3];
    report.phases.push_back({names[4], true, 12, 34, 1, false});
    for (const std::string &name : names) {
        report.changes.tablesRebuilt.push_back({name, 5, std::nullopt, true});
        report.changes.columnsChanged.push_back({name, name, false});
        report.changes.objectsDropped.push_back({"P", name, false});
    }
    writeTrialReport(t.ctx, report);

    const nlohmann::json z = nlohmann::json::parse(test::readFile(trialReportPath(t.ctx.state)));
    EXPECT_EQ(z["database"], names[0]);
    EXPECT_EQ(z["copy"], names[1]);
    EXPECT_EQ(z["firstError"], names[2]);
    EXPECT_EQ(z["firstErrorStatement"], names[3]);
    // The whole object is compared, so a key added to a phase fails here too. The raw string is
    // closed and reopened around the 300 letters, and the ř continues the same JSON string.
    EXPECT_EQ(z["phases"][0], nlohmann::json::parse(R"({"name": ")" + std::string(300, 'N') +
                                                     R"(ř", "reinstallStep": true, "durationMs": 12, "statements": 34,
                                                        "errors": 1, "done": false})"));
    ASSERT_EQ(z["changes"]["tables"]["rebuilt"].size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto &table = z["changes"]["tables"]["rebuilt"][i];
        EXPECT_EQ(table["name"], names[i]);
        EXPECT_EQ(table["rowsBefore"], 5);
        EXPECT_TRUE(table["rowsAfter"].is_null());
        EXPECT_EQ(z["changes"]["columns"]["changed"][i]["column"], names[i]);
        EXPECT_EQ(z["changes"]["objects"]["dropped"][i]["name"], names[i]);
    }
    // Dropped and not created again: every one, as nothing was created.
    EXPECT_EQ(z["changes"]["objects"]["droppedNotCreated"].size(), names.size());
}

TEST(TrialChanges, CreatedObjectsAreTheCreateHeadsOfTheBatches)
{
    engine::InstallScripts scripts;
    // Two comments stand before the first CREATE and must not hide it. Inside brackets ]] stands
    // for one ], so this view is named V ]x.
    scripts.views = "-- pohled\r\n/* víceřádkový\r\n komentář */ CREATE VIEW [dbo].[V ]]x] AS SELECT 1\r\nGO\r\n"
                    "create or alter view V_DVA as select 2\r\ngo\r\n";
    // The middle batch only prints the words of a create statement and must give no object. The
    // last one uses the short PROC and ends with the script instead of a GO.
    scripts.procedures = "create procedure dbo.IP_A(@x int) as select @x\r\nGO\r\n"
                         "print 'create procedure nic'\r\nGO\r\n"
                         "CREATE PROC \"IP B\" AS RETURN";
    scripts.triggers = "create trigger dbo.TR_A on dbo.T after insert as set nocount on\r\nGO\r\n";
    scripts.synonyms = "CREATE SYNONYM S_A FOR dbo.T\r\nGO\r\ncreate function dbo.F_A() returns int as begin return 1 end\r\n";
    const std::vector<ObjectChange> created = createdObjects(scripts);
    std::vector<std::pair<std::string, std::string>> found;
    for (const ObjectChange &object : created)
        found.emplace_back(object.kind, object.name);
    // Synonyms come first, then views, procedures and triggers, whatever order the fields were
    // filled in. The function stands in the synonyms' script and is still FN: the kind comes from
    // the statement, not from the script.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{{"SN", "S_A"},
                                                                      {"FN", "dbo.F_A"},
                                                                      {"V", "[dbo].[V ]]x]"},
                                                                      {"V", "V_DVA"},
                                                                      {"P", "dbo.IP_A"},
                                                                      {"P", "\"IP B\""},
                                                                      {"TR", "dbo.TR_A"}}));

    // Names compare without schema, brackets or case.
    TrialChanges changes;
    changes.objectsCreated = created;
    // V ]x meets [dbo].[V ]]x], ip_a meets dbo.IP_A and IP B meets the name in double quotes,
    // which leaves IP_STARA. The same three matches take the seven created objects down to four
    // new ones.
    changes.objectsDropped = {{"V", "V ]x", false}, {"P", "ip_a", false}, {"P", "IP B", false}, {"P", "IP_STARA", false}};
    ASSERT_EQ(changes.droppedNotCreated().size(), 1u);
    EXPECT_EQ(changes.droppedNotCreated()[0].name, "IP_STARA");
    std::vector<std::string> fresh;
    for (const ObjectChange &object : changes.newObjects())
        fresh.push_back(object.name);
    EXPECT_EQ(fresh, (std::vector<std::string>{"S_A", "dbo.F_A", "V_DVA", "dbo.TR_A"}));
}

TEST(TrialChanges, RowCountsFindDroppedTablesByTheirName)
{
    TrialChanges changes;
    // The second dot is inside the brackets and belongs to the name, so the schema is dbo and the
    // table is Stará.[tab. Splitting at the last dot would miss its count of 7.
    changes.note({ChangeNote::Kind::TableDropped, "dbo.[Stará.[tab]", {}, 0, false});
    changes.note({ChangeNote::Kind::TableRebuilt, "ZAK_ZMENY", {}, 0, true});
    changes.note({ChangeNote::Kind::TableAdded, "NOVA", {}, 0, false});
    const TableRows before = {{"stará.[tab", 7}, {"zak_zmeny", 2}};
    const TableRows after = {{"zak_zmeny", 2}, {"nova", 0}};
    applyRowCounts(changes, before, after);
    EXPECT_EQ(changes.tablesDropped[0].rowsBefore, 7);
    EXPECT_EQ(changes.tablesDropped[0].rowsAfter, std::nullopt);
    EXPECT_EQ(changes.tablesRebuilt[0].rowsBefore, 2);
    EXPECT_EQ(changes.tablesRebuilt[0].rowsAfter, 2);
    EXPECT_EQ(changes.tablesAdded[0].rowsBefore, std::nullopt);
    EXPECT_EQ(changes.tablesAdded[0].rowsAfter, 0);
    // A read that failed leaves the counts unknown.
    applyRowCounts(changes, std::nullopt, after);
    EXPECT_EQ(changes.tablesRebuilt[0].rowsBefore, std::nullopt);
}

TEST(TrialCounting, FailedStatementIsMaskedAndCutAtACharacter)
{
    const std::string statement = "EXEC sp_password '" + kPassword + "' " + std::string(3000, 'x');
    const std::string bounded = boundedText(statement, kPassword, 100);
    EXPECT_EQ(bounded.find("Tajné"), std::string::npos) << bounded;
    // The limit is in bytes and the mark of the cut comes on top of it: … takes three bytes in
    // UTF-8, so 103 at most.
    EXPECT_LE(bounded.size(), 100u + std::string("…").size());
    EXPECT_TRUE(bounded.ends_with("…"));
    // A two-byte letter across the limit is left out whole.
    const std::string czech = boundedText(std::string(99, 'a') + "ř", "", 100);
    // 99 letters and the two bytes of ř make 101. A cut at exactly 100 would leave half a letter,
    // so it goes back to 99.
    EXPECT_EQ(czech, std::string(99, 'a') + "…");
}

TEST(TrialCounting, EveryConnectionIsCountedForTheScopeAndGivenBackOnEveryPathOut)
{
    test::FakeSqlServer server;
    server.onExact("SELECT chyba '" + kPassword + "'", test::FakeAnswer::error(102, "Incorrect syntax near '" + kPassword + "'."));
    test::TestContext t(&server.factory());
    Context &ctx = t.ctx;
    ctx.state.FPassword = kPassword;
    const auto opened = [](std::unique_ptr<DbConnection> connection) {
        connection->setConnectionString("Driver={FreeTDS};Database={master}");
        EXPECT_TRUE(connection->open());
        return connection;
    };
    ctx.state.ADC_master = opened(server.factory().create());
    DbConnection *master = ctx.state.ADC_master.get();
    StatementCounter counter(kPassword);
    try {
        // Counting lasts as long as this object lives, so the throw below tests that its
        // destructor puts the connections back.
        CountedConnections counted(ctx, counter);
        ASSERT_TRUE(ctx.state.ADC_master->execute("SELECT 1"));
        ASSERT_FALSE(ctx.state.ADC_master->query("SELECT chyba '" + kPassword + "'"));
        // A connection made while counting (the data connection, a worker) is counted, on
        // any thread.
        ctx.state.ADC_data = opened(ctx.connections.create());
        std::thread worker([&] {
            std::unique_ptr<DbConnection> connection = opened(ctx.connections.create());
            for (int i = 0; i < 100; ++i)
                (void)connection->execute("SELECT 2");
        });
        for (int i = 0; i < 100; ++i)
            (void)ctx.state.ADC_data->execute("SELECT 3");
        // The join has to come before the throw, because destroying a thread that is still
        // joinable terminates the process.
        worker.join();
        throw std::runtime_error("konec");
    } catch (const std::runtime_error &) {
    }
    // Two statements on the master connection, one of them failed, and 100 each from the worker
    // and the data connection. An update lost between the two threads would give a smaller number.
    EXPECT_EQ(counter.statements(), 202);
    const std::vector<FailedStatement> failures = counter.failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].ordinal, 2);
    EXPECT_EQ(failures[0].statement.find("Tajné"), std::string::npos) << failures[0].statement;
    EXPECT_EQ(failures[0].error.find("Tajné"), std::string::npos) << failures[0].error;
    EXPECT_NE(failures[0].error.find("Incorrect syntax"), std::string::npos);

    // Back as they were: the same master connection, plain connections from the factory.
    EXPECT_EQ(ctx.state.ADC_master.get(), master);
    EXPECT_EQ(dynamic_cast<CountingConnection *>(ctx.state.ADC_data.get()), nullptr);
    // The cast above gives null for a missing connection too, so this line shows that the data
    // connection was kept.
    EXPECT_NE(ctx.state.ADC_data, nullptr);
    EXPECT_EQ(dynamic_cast<CountingConnection *>(ctx.connections.create().get()), nullptr);
    (void)ctx.state.ADC_master->execute("SELECT 4");
    EXPECT_EQ(counter.statements(), 202);
}

} // namespace
} // namespace zuna::trial
