// The capture command: the install database put in, the timeout, the statement forms.
#include "engine/schema/constraint_capture.h"

#include "engine/schema/index_list.h"

#include "foundation/text_util.h"
#include "tests/engine/engine_fixture.h"

namespace zuna::engine::test {
namespace {

using zuna::test::FakeAnswer;

int countNoCase(std::string_view text, std::string_view word)
{
    int count = 0;
    for (std::size_t at = findNoCase(text, word); at != std::string_view::npos; at = findNoCase(text, word, at + 1))
        ++count;
    return count;
}

class NatahniconstraintsTest : public EngineTest {};

TEST_F(NatahniconstraintsTest, PutsTheInstallDatabaseInAndRunsOnTheDataConnectionFor3000Seconds)
{
    ctx.state.ADC_data->setCommandTimeout(7000);
    int timeoutSeen = 0;
    server.setStatementHook([&](const auto &) { timeoutSeen = ctx.state.ADC_data->commandTimeout(); });

    Natahniconstraints(ctx);

    ASSERT_EQ(dataSql().size(), 1u);
    const std::string sql = dataSql().front();
    EXPECT_TRUE(startsWith(sql, "DELETE [ZIVUZ_INSTALC] ..[REI_CONSTRAINTS_Data]\r\n"
                                "INSERT INTO [ZIVUZ_INSTALC] ..[REI_CONSTRAINTS_Data] "
                                "([NAZEV],TABULKANAZEV,SLOUPEC_DEFAULT,[TYP],[PORADI],[SQLPRIKAZ])\r\n"));
    EXPECT_EQ(countNoCase(sql, "xInstal"), 0);
    EXPECT_EQ(timeoutSeen, 3000);
    EXPECT_EQ(ctx.state.ADC_data->commandTimeout(), 7000);
    EXPECT_TRUE(installSql().empty());
    EXPECT_EQ(logLines(), (std::vector<std::string>{"Z-Natažení constraint", "K-Natažení constraint"}));
}

TEST_F(NatahniconstraintsTest, OddInstallDatabaseNameStaysOneIdentifier)
{
    ctx.state.FNAZEVINSTAL = "ZIVUZ_INSTALC]x";
    Natahniconstraints(ctx);
    EXPECT_TRUE(startsWith(dataSql().front(), "DELETE [ZIVUZ_INSTALC]]x] ..[REI_CONSTRAINTS_Data]\r\n"));
}

TEST_F(NatahniconstraintsTest, FailedCaptureIsReportedAndTheRunGoesOn)
{
    server.onRegex("^DELETE ", FakeAnswer::error(1205, "deadlock victim"));
    Natahniconstraints(ctx);
    const std::vector<std::string> log = logLines();
    ASSERT_GE(log.size(), 3u);
    EXPECT_TRUE(startsWith(log[1], "Chyba u SQL prikazu  AA  Neznama chyba u SQL prikazu DELETE [ZIVUZ_INSTALC]"));
    EXPECT_EQ(log.back(), "K-Natažení constraint");
    EXPECT_TRUE(ctx.state.FBylaChyba); // a failed statement is an error of the run
}

TEST(CaptureCommandTest, HoldsTheWordxInstalOnlyWhereTheInstallDatabaseGoes)
{
    EXPECT_EQ(countNoCase(captureCommand(), "xInstal"), 2);
}

TEST(CaptureCommandTest, LinesEndWithCrLf)
{
    const std::string &command = captureCommand();
    for (std::size_t at = command.find('\n'); at != std::string::npos; at = command.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && command[at - 1] == '\r') << "bare line feed at " << at;
    EXPECT_TRUE(command.ends_with("\r\norder by PORADI,NAZEV\r\n"));
}

// Each statement form of the target list, as the pieces of T-SQL that build it.
TEST(CaptureCommandTest, BuildsTheTargetListsStatementForms)
{
    const std::string &command = captureCommand();
    const char *pieces[] = {
        // indexes: CREATE <UNIQUE|clustered|> INDEX name ON table(col,...) ON [PRIMARY]
        "TYP='IX',PORADI=0",
        "'CREATE '+case when i.status=3 then 'UNIQUE' when (i.status & 16)<>0 then 'clustered' else '' end"
        "+' INDEX '+i.name+' ON '+o.name+'('+INDEX_COL(QUOTENAME(SCHEMA_NAME(o.uid))+'.'+QUOTENAME(o.name),i.indid,1)"
        "+case when INDEX_COL(QUOTENAME(SCHEMA_NAME(o.uid))+'.'+QUOTENAME(o.name),i.indid,2) is null then '' "
        "else ','+INDEX_COL(QUOTENAME(SCHEMA_NAME(o.uid))+'.'+QUOTENAME(o.name),i.indid,2) end",
        ",i.indid,16) end+') ON [PRIMARY]'",
        "INDEXPROPERTY(i.id,i.name,'IsStatistics')=0 and INDEXPROPERTY(i.id,i.name,'IsHypothetical')=0",
        "i.indid>0 and i.indid<255",
        // primary keys and unique constraints
        "TYP='U',PORADI=1",
        "SQLPRIKAZ='ALTER TABLE '+o.name+' ADD CONSTRAINT '+OBJECT_NAME(k.constid)"
        "+case when i.indid=1 then ' PRIMARY KEY ' else ' UNIQUE ' end"
        "+case when i.indid=1 then ' CLUSTERED ' else '' end+CHAR(13)+CHAR(10)+'        ('+INDEX_COL(",
        ",i.indid,16) end+CHAR(13)+CHAR(10)+'        ) ON [PRIMARY] '",
        "(k.status & 15) in (1,2)",
        // check constraints
        "TYP='Check',PORADI=2",
        "then null else 'ALTER  TABLE ['+OBJECT_NAME(k.id)+'] ADD CONSTRAINT ['+OBJECT_NAME(k.constid)+'] CHECK "
        "'+m.text end",
        "(k.status & 15)=4 and m.colid=1",
        // foreign keys
        "TYP='FK',PORADI=3",
        "SQLPRIKAZ='ALTER TABLE '+OBJECT_NAME(r.fkeyid)+' ADD CONSTRAINT '+OBJECT_NAME(r.constid)+' FOREIGN KEY '"
        "+CHAR(13)+CHAR(10)+'        ('+COL_NAME(r.fkeyid,r.fkey1)+case when COL_NAME(r.fkeyid,r.fkey2) is null "
        "then '' else ','+COL_NAME(r.fkeyid,r.fkey2) end",
        "COL_NAME(r.fkeyid,r.fkey16) end+') REFERENCES '+OBJECT_NAME(r.rkeyid)+' ( '+COL_NAME(r.rkeyid,r.rkey1)",
        "COL_NAME(r.rkeyid,r.rkey16) end+') '+case when OBJECTPROPERTY(r.constid,'CnstIsDeleteCascade')=1 then "
        "' ON DELETE CASCADE ' else '' end+case when OBJECTPROPERTY(r.constid,'CnstIsUpdateCascade')=1 then "
        "' ON UPDATE CASCADE ' else '' end+' '",
        "(k.status & 15)=3",
        // default constraints
        "SLOUPEC_DEFAULT=c.name,TYP='FK',PORADI=3",
        "SQLPRIKAZ='ALTER TABLE '+o.name+' ADD CONSTRAINT '+d.name+' DEFAULT '+m.text+CHAR(13)+CHAR(10)"
        "+'            FOR '+c.name+' '",
        "OBJECTPROPERTY(d.id,'IsDefaultCnst')=1",
    };
    for (const char *piece : pieces)
        EXPECT_NE(command.find(piece), std::string::npos) << piece;
    EXPECT_EQ(command.find(",i.indid,17)"), std::string::npos);
    EXPECT_EQ(countNoCase(command, "union all"), 4);
}

// The FROM and WHERE part of each of the five SELECTs, in order.
std::vector<std::string> captureSources()
{
    std::string command = captureCommand();
    command = command.substr(0, command.rfind("\r\norder by PORADI,NAZEV"));
    std::vector<std::string> sources;
    const std::string separator = "\r\nunion all\r\n";
    for (std::size_t start = 0; start != std::string::npos;) {
        const std::size_t end = command.find(separator, start);
        const std::string branch = command.substr(start, end == std::string::npos ? end : end - start);
        sources.push_back(branch.substr(branch.find("\r\n from ")));
        start = end == std::string::npos ? end : end + separator.size();
    }
    return sources;
}

// Which rows each SELECT reads, written out and reviewed clause by clause; a changed join
// or a dropped filter captures other objects, or the right ones with wrong statements.
TEST(CaptureCommandTest, EachSelectReadsExactlyTheRowsOfItsKind)
{
    const std::vector<std::string> expected = {
        // Indexes: an index of a user table (the index and the table share the object id),
        // ids 1-254 (0 is the heap, 255 the text pages), no statistics, no hypothetical
        // index, and none named like a constraint object of the same table: primary keys
        // and unique constraints are captured as constraints, never as indexes to drop.
        "\r\n from sysindexes i inner join sysobjects o on o.id=i.id\r\n"
        " where o.xtype='U' and i.indid>0 and i.indid<255\r\n"
        " and INDEXPROPERTY(i.id,i.name,'IsStatistics')=0 and INDEXPROPERTY(i.id,i.name,'IsHypothetical')=0\r\n"
        " and not exists(select 1 from sysobjects k where k.parent_obj=i.id and k.name=i.name"
        " and OBJECTPROPERTY(k.id,'IsConstraint')=1)",
        // Primary keys and unique constraints: k.id is the table, k.constid the constraint;
        // the backing index is the table's index named like the constraint.
        "\r\n from sysconstraints k inner join sysobjects o on o.id=k.id\r\n"
        " inner join sysindexes i on i.id=k.id and i.name=OBJECT_NAME(k.constid)\r\n"
        " inner join sysfilegroups f on f.groupid=i.groupid\r\n"
        " where (k.status & 15) in (1,2) and o.xtype='U'",
        // Check constraints: the constraint's first text row.
        "\r\n from syscomments m inner join sysconstraints k on k.constid=m.id\r\n"
        " where (k.status & 15)=4 and m.colid=1",
        // Foreign keys: the reference row of the constraint.
        "\r\n from sysreferences r inner join sysconstraints k on k.constid=r.constid\r\n"
        " where (k.status & 15)=3",
        // Default constraints: the column's default object (cdefault is its id), a default
        // constraint, with its text in one row.
        "\r\n from syscolumns c inner join sysobjects o on o.id=c.id and o.xtype='U'\r\n"
        " inner join sysobjects d on d.id=c.cdefault and OBJECTPROPERTY(d.id,'IsDefaultCnst')=1\r\n"
        " inner join syscomments m on m.id=d.id and m.colid=1\r\n"
        " where not exists(select 1 from syscomments m2 where m2.id=d.id and m2.colid>1)",
    };
    EXPECT_EQ(captureSources(), expected);
}

// The index list reads the same plain indexes as the capture: an index that backs a
// constraint must never reach the column drops.
TEST(CaptureCommandTest, IndexListReadsThePlainIndexesOfTheCapture)
{
    const std::string source = captureSources().front().substr(2); // without the leading line break
    EXPECT_EQ(source, plainIndexSource());
    const std::string &list = IndexList::query();
    int branches = 0;
    for (std::size_t at = list.find(source); at != std::string::npos; at = list.find(source, at + 1))
        ++branches;
    EXPECT_EQ(branches, 16);
}

} // namespace
} // namespace zuna::engine::test
