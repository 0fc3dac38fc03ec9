// Deployment: the order, the worker connections for procedures only, the customer's
// actions without errors of the run, connections that fail, the rights of public.
#include "engine/objects/deployment.h"

#include "engine/objects/stored_script.h"
#include "tests/engine/objects/objects_fixture.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

// The fake server matches statements by their exact text, so the double blanks and the trailing
// blank belong to the key. A change of spacing in the engine's statement has to be repeated here.
const std::string kMissingConstraints =
    "SELECT Prikaz = SQLPRIKAZ,NAZEV,TABULKANAZEV   FROM rei_Constraints CD where not exists(select 1 FROM "
    "REI_CONSTRAINTS_DATA C where C.NAZEV = CD.NAZEV and C.TYP=CD.TYP )  order by PORADI ";
const std::string kDenials = "select ' DENY ALL ON '+OBJEKT +' TO public ' from REI_ZAKOBJEKTY";
// The 2 comes from recordedVersion(3, "2") in the fixture's constructor. If that version changes,
// this text must change with it, or the end script is not found.
const std::string kEndScripts = "select * from Rei_UpdateKonec where Verze>2 order by verze,poradi";

// Batches reach the server with the line end of their last line.
std::string withoutLineEnd(std::string batch)
{
    // Cuts a single line end and leaves text without one as it is, so batches and plain statements
    // such as the DENY can go into the same list.
    if (batch.ends_with("\r\n"))
        batch.resize(batch.size() - 2);
    return batch;
}

// Prepares the answers for one complete deployment with a distinct statement for each step, so the
// order can be read from what the server received. Single tests replace an answer to make one step
// fail.
class DeploymentTest : public ObjectsTest {
  protected:
    DeploymentTest()
    {
        recordedVersion(3, "2");
        // The GO lines separate batches and are not sent themselves: the procedure column becomes
        // two batches, P1 and P2, which gives the worker connections more than one piece of work.
        server.onExact(std::string(installScriptQuery()),
                       rows({"REI_INSTALSCRIPT_ID", "IPROCEDURE", "ITRIGER", "ICONSTRAINTS", "IVIEW", "ISYNONYMS"},
                            {{"1", "create procedure P1 as select 1\r\nGO\r\ncreate procedure P2 as select 2\r\nGO\r\n",
                              "create trigger TR1 on A for insert as return\r\nGO\r\n", "unused",
                              "create view V1 as select 1 as a\r\nGO\r\n",
                              "create synonym S1 for dbo.A\r\nGO\r\n"}}));
        server.onExact("select * from C09182", rows({"SQL"}, {{"exec ZakaznikovaAkce"}}));
        server.onExact(kEndScripts, rows({"Verze", "poradi", "SQLDATABAZEVERZE", "SQLText", "ZMENAVERZE"},
                                         {{"3", "1", "0", "exec KonecnyScript", "0"}}));
        server.onExact(kDenials, rows({""}, {{" DENY ALL ON T09VERZE TO public "}}));
    }

    // Picks statements by the number the fake server gave to the connection, in the order in which
    // they arrived.
    std::vector<std::string> sqlOfConnections(const std::set<int> &connections) const
    {
        std::vector<std::string> texts;
        for (const auto &s : server.statements())
            if (connections.count(s.connection))
                texts.push_back(s.sql);
        return texts;
    }
};

TEST_F(DeploymentTest, DeploysInOrderWithWorkerConnectionsOnlyForProcedures)
{
    ASSERT_TRUE(Nasazenivseho(ctx));

    const std::vector<std::string> data = dataSql();
    std::vector<std::string> order;
    // Picks out the statements that mark a step and drops the rest, such as settings and
    // bookkeeping. kMissingConstraints is let through on purpose: it belongs to the install
    // connection, so it would show up as an extra entry if it were sent here.
    for (const std::string &s : data)
        if (s.rfind("create ", 0) == 0 || s.rfind("exec ", 0) == 0 || s == kMissingConstraints || s.find("DENY") != std::string::npos)
            order.push_back(withoutLineEnd(s));
    // Synonyms come before views, then the customer's action, the triggers, the end script and
    // finally the denials. Procedures are absent because they use other connections; their place
    // in the order is checked through the log below.
    EXPECT_EQ(order, (std::vector<std::string>{"create synonym S1 for dbo.A", "create view V1 as select 1 as a",
                                               "exec ZakaznikovaAkce", "create trigger TR1 on A for insert as return",
                                               "exec KonecnyScript", " DENY ALL ON T09VERZE TO public "}));
    // The procedures went to the four worker connections, nothing else did.
    const std::vector<std::string> workers = sqlOfConnections({3, 4, 5, 6});
    std::vector<std::string> procedures;
    for (const std::string &s : workers)
        if (s.rfind("create procedure", 0) == 0)
            procedures.push_back(withoutLineEnd(s));
    // The batches are spread over several connections, so their order of arrival is not fixed.
    // Sorting makes the comparison independent of it.
    std::sort(procedures.begin(), procedures.end());
    EXPECT_EQ(procedures, (std::vector<std::string>{"create procedure P1 as select 1", "create procedure P2 as select 2"}));
    // A worker may send its session setting and procedures. Any other statement on these
    // connections fails the test.
    EXPECT_TRUE(std::all_of(workers.begin(), workers.end(), [](const std::string &s) {
        return s.rfind("create procedure", 0) == 0 || s == "SET ARITHABORT ON";
    }));
    // The same rule from the other side: the data connection must not have deployed a procedure
    // itself.
    EXPECT_TRUE(std::none_of(data.begin(), data.end(), [](const std::string &s) { return s.rfind("create procedure", 0) == 0; }));
    EXPECT_EQ(installSql(), (std::vector<std::string>{std::string(installScriptQuery()), kMissingConstraints,
                                                      kEndScripts, kDenials}));
    EXPECT_FALSE(ctx.state.FBylaChyba);

    const std::vector<std::string> log = logLines();
    const std::vector<std::string> milestones = {"Z-Instalace synonyms", "k-Instalace synonyms", "Z-Instalace view",
                                                 "K-Instalace view", "Z-Instalace procedur",
                                                 "st.Assign(ADS_INSTALIPROCEDURE)", "Po upravText", "Pred Parser",
                                                 "Po Parser", "K-Instalace procedur", "Z-Akce_C09182", "K-Akce_C09182",
                                                 "Z-Instalace triger", "K-Instalace triger",
                                                 "Z-Zapnutí a instalace constrainst", "K-Zapnutí a instalace constrainst"};
    // The search goes on from the previous hit, so the milestones must appear in this order, while
    // other lines may stand between them.
    auto at = log.begin();
    for (const std::string &line : milestones) {
        at = std::find(at, log.end(), line);
        // Has to stop the test: after a miss the iterator stands at the end, and each later
        // milestone would be reported as missing too.
        ASSERT_NE(at, log.end()) << line;
    }
    EXPECT_EQ(log[log.size() - 2], "Free ST");
    EXPECT_EQ(log.back(), "K TFrm_srvMain.Nasazenivseho");
    const std::vector<int> &progress = t.ui.progress;
    // These positions only have to occur at some time; neither their order nor the values between
    // them are checked.
    for (int position : {73, 82, 94, 95, 100})
        EXPECT_NE(std::find(progress.begin(), progress.end(), position), progress.end()) << position;
}

// The customer's action fails and leaves a transaction open: nothing is shown, nothing
// counted, the transaction is rolled back, error reports are on again afterwards.
TEST_F(DeploymentTest, FailingCustomerActionLeavesNoRunErrorAndNoOpenTransaction)
{
    // The first row holds two batches, of which the second fails, and the second row shows whether
    // the action goes on after the failure.
    server.onExact("select * from C09182", rows({"SQL"}, {{"begin tran\r\nGO\r\nexec Chybna"}, {"exec Dobra"}}));
    server.onExact("exec Chybna\r\n", FakeAnswer::error(2812, "Could not find stored procedure 'Chybna'."));
    // The open transaction is reported for one query only. The next query gets the fixture's usual
    // 0, so a single rollback is expected.
    server.onExact("SELECT @@TRANCOUNT", rows({""}, {{"1"}}), 1);
    ASSERT_TRUE(Akce_C09182(ctx));
    EXPECT_FALSE(ctx.state.FBylaChyba);
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_TRUE(ctx.state.FHlasitChyby);
    // The count of open transactions is asked after each row and not after each batch. The
    // rollback comes before "exec Dobra", so the next script does not run inside the transaction
    // left open by the first.
    EXPECT_EQ(dataSql(), (std::vector<std::string>{"select * from C09182", "begin tran\r\n", "exec Chybna\r\n",
                                                   "SELECT @@TRANCOUNT", "IF @@TRANCOUNT > 0 ROLLBACK TRAN",
                                                   "exec Dobra\r\n", "SELECT @@TRANCOUNT"}));
    const std::vector<std::string> log = logLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "Script ponechal otevřenou transakci, její změny byly odvolány (ROLLBACK)"),
              log.end());
}

// A failing procedure is reported and the deployment goes on.
TEST_F(DeploymentTest, FailingProcedureIsAnErrorOfTheRunButTheDeploymentGoesOn)
{
    server.onExact("create procedure P1 as select 1\r\n", FakeAnswer::error(2714, "There is already an object named 'P1'"));
    ASSERT_TRUE(Nasazenivseho(ctx));
    EXPECT_TRUE(ctx.state.FBylaChyba);
    // The denials are the last step of the deployment, so finding this one shows that the run went
    // through to the end.
    EXPECT_TRUE(sent(" DENY ALL ON T09VERZE TO public "));
}

// A worker connection that cannot be opened ends this database's reinstall: no trigger, no
// constraint, no end script, and the run has an error.
TEST_F(DeploymentTest, WorkerConnectionThatCannotBeOpenedEndsTheDatabase)
{
    server.failOpensAfter(4, {DbError{"Login failed for user 'sa'.", 18456, "28000"}});
    EXPECT_FALSE(Nasazenivseho(ctx));
    EXPECT_TRUE(ctx.state.FBylaChyba);
    // The customer's action is the first step after the procedures, so its absence shows that the
    // run stopped right there.
    EXPECT_FALSE(sent("exec ZakaznikovaAkce\r\n"));
    EXPECT_FALSE(sent("create trigger TR1 on A for insert as return\r\n"));
    EXPECT_FALSE(sent(kMissingConstraints));
    // The closing line is logged on the failing path as well, so the log shows that the method was
    // left.
    EXPECT_EQ(logLines().back(), "K TFrm_srvMain.Nasazenivseho");
}

TEST_F(DeploymentTest, WorkerConnectionLostWhileProceduresDeployEndsTheDatabase)
{
    // A fatal answer loses the connection, unlike the plain error 2714 above. That decides the
    // result: a refused procedure lets the deployment go on, a lost connection makes it return
    // false.
    server.onExact("create procedure P2 as select 2\r\n", FakeAnswer::fatal(596, "Cannot continue the execution"));
    EXPECT_FALSE(Nasazenivseho(ctx));
    EXPECT_TRUE(ctx.state.FBylaChyba);
    EXPECT_FALSE(sent("create trigger TR1 on A for insert as return\r\n"));
}

// A lost connection is an error of the run even while the customer's actions run silently.
TEST_F(DeploymentTest, LostConnectionInACustomerActionEndsTheDatabaseAndCounts)
{
    server.onExact("exec ZakaznikovaAkce\r\n", FakeAnswer::fatal(596, "Cannot continue the execution"));
    EXPECT_FALSE(Akce_C09182(ctx));
    EXPECT_TRUE(ctx.state.FBylaChyba);
    // Reports must be on again after the early return too, or later errors of the run would stay
    // silent.
    EXPECT_TRUE(ctx.state.FHlasitChyby);
}

TEST_F(DeploymentTest, ProductDatabaseWithoutCustomerActionsGoesOn)
{
    // Error 208 means that the table does not exist. The customer's actions are optional, so the
    // deployment goes on to the triggers, which come after them.
    server.onExact("select * from C09182", FakeAnswer::error(208, "Invalid object name 'C09182'."));
    ASSERT_TRUE(Nasazenivseho(ctx));
    EXPECT_TRUE(sent("create trigger TR1 on A for insert as return\r\n"));
}

TEST_F(DeploymentTest, DenialOfAMissingObjectIsReportedAndTheRestStillRun)
{
    // The refused denial comes first, so the second one can only be sent if the loop survives the
    // error.
    server.onExact(kDenials, rows({""}, {{" DENY ALL ON Chybi TO public "}, {" DENY ALL ON T09VERZE TO public "}}));
    server.onExact(" DENY ALL ON Chybi TO public ", FakeAnswer::error(15151, "Cannot find the object 'Chybi'"));
    ZruseniPublic(ctx);
    EXPECT_TRUE(ctx.state.FBylaChyba);
    EXPECT_TRUE(sent(" DENY ALL ON T09VERZE TO public "));
}

TEST_F(DeploymentTest, ErrorReportsComeBackOnEveryPathOutOfASilentAction)
{
    // The exception leaves the block while the object is alive. Its destructor runs during
    // unwinding and must restore the flag, which code placed after the action could not do.
    EXPECT_THROW(
        {
            SilentErrors silent(ctx);
            EXPECT_FALSE(ctx.state.FHlasitChyby);
            throw std::runtime_error("x");
        },
        std::runtime_error);
    EXPECT_TRUE(ctx.state.FHlasitChyby);
    // Starts with reports already off, as in a nested use. Ending the inner scope must not switch
    // them on while the outer one still wants silence.
    ctx.state.FHlasitChyby = false;
    {
        SilentErrors silent(ctx);
    }
    EXPECT_FALSE(ctx.state.FHlasitChyby) << "the previous value comes back, not a fixed one";
}

} // namespace
} // namespace zuna::engine::test
