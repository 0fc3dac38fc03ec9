// Temporary tables through the real driver: a read of one that does not exist fails when the
// statement is reached (208), also in an IF condition whose first part is false; a branch not
// taken and EXEC('…') text not reached are never compiled.
#include "tests/wire/wire_fixture.h"

#include <thread>

namespace zuna::test {
namespace {

using namespace std::chrono_literals;

TEST_F(WireTest, AMissingTemporaryTableFailsWhereTheStatementIsReached)
{
    struct Case {
        const char *sql;
        long error; // 0: succeeds
    };
    const Case cases[] = {
        {"select * from ##ZUNAREINSTALACE", 208},
        {" if OBJECT_ID('TEMPDB..##ZUNAREINSTALACE')<>0 and not exists (select 1 from ##ZUNAREINSTALACE as Z "
         "inner join master..sysprocesses as P with(nolock) on P.spid=Z.SPID where rtrim(P.program_name)='setupzuna')  "
         "DROP TABLE TEMPDB..##ZUNAREINSTALACE  ",
         208},
        {"if object_ID('tempdb..##SloupceA')<>0 drop table ##SloupceA", 0},
        {"if object_id('tempdb..#R_T') is not null drop table #R_T", 0},
        {"IF OBJECT_ID('tempdb..##X') IS NOT NULL EXEC('SELECT * FROM ##X') ELSE SELECT ''", 0},
        {"IF OBJECT_ID('tempdb..##X') IS NULL SELECT '' ELSE EXEC('SELECT * FROM ##X')", 0},
        {"IF OBJECT_ID('tempdb..##X') IS NULL EXEC('SELECT * FROM ##X')", 208},
        {"EXEC('SELECT * FROM ' + '##X')", 208},
        {"exec sp_executesql N'update ##X set a = 1'", 208},
        {"insert into /*zIvuz_instalC..*/##SloupceA select * from t", 208},
        {"select '##X' as nazev -- from ##X\r\n/* ##X */", 0},
        {"drop table #Nic", 3701},
        {"DROP TABLE IF EXISTS #Nic", 0},
        {"create table #T (a int) insert into #T (a) values (1) select * from #T drop table #T", 0},
        {"create table #T (a int) create table #T (b int)", 2714},
        {"IF 1 = 0 SELECT * FROM #Nic", 0}, // an unknown condition counts for neither side
    };
    auto c = connect();
    for (const Case &test : cases)
        EXPECT_EQ(errorOf(c->execute(test.sql)), test.error) << test.sql;
    auto missing = c->execute("select * from ##ZUNAREINSTALACE");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("Invalid object name '##ZUNAREINSTALACE'."), std::string::npos)
        << missing.error().message();
}

// ##global tables are seen by every session, #local ones only by their own; both go with the
// session that made them.
TEST_F(WireTest, TemporaryTablesBelongToTheirSession)
{
    auto maker = connect();
    auto other = connect();
    ASSERT_TRUE(maker->execute("select 1 as a into ##Spolecna"));
    ASSERT_TRUE(maker->execute("create table #Vlastni (a int)"));
    EXPECT_EQ(errorOf(other->execute("select * from ##Spolecna")), 0);
    EXPECT_EQ(errorOf(other->execute("select * from #Vlastni")), 208);
    EXPECT_EQ(errorOf(other->execute("create table #Vlastni (b int)")), 0) << "another session's own table";
    EXPECT_EQ(errorOf(other->execute("if object_id('tempdb..##Spolecna') is not null select * from ##Spolecna")), 0);
    maker->close();
    for (int i = 0; i < 500 && server.connectionOpen(1); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(errorOf(other->execute("select * from ##Spolecna")), 208);
    EXPECT_EQ(errorOf(other->execute("select * from #Vlastni")), 0);
}

} // namespace
} // namespace zuna::test
