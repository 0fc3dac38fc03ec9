// The column snapshot: cleared, then filled by the catalog query, on the data connection.
#include "engine/schema/column_snapshot.h"

#include "tests/engine/engine_fixture.h"

namespace zuna::engine::test {
namespace {

// Written out on its own so that a change of a single blank in the program shows.
const std::string kCatalogQuery =
    "insert into /*zIvuz_instalC..*/##SloupceA "
    "(TableName,Table_ID,Col_name,col_id,col_typename,col_len,col_prec,col_scale,col_null,col_identity,DEFAULTTEXT, "
    " colstat,isComputed,Vypocet )  select O.Name as NameTable,O.ID,C.name,C.ColID,ST.name,  col_len "
    "= case when bt.name in (N'nchar', N'nvarchar') then c.length/2 else c.length end,  ColumnProperty(O.id, "
    "c.name, N'Precision') as col_prec,  ColumnProperty(O.id, c.name, N'Scale') as col_scale,  convert(bit, "
    "ColumnProperty(O.id, c.name, N'AllowsNull')) as Col_null,  convert(bit, ColumnProperty(O.id, c.name, "
    "N'IsIdentity')) as Col_identity,CN.Text,  C.colstat,C.IsComputed,CV.Text as Vypocet from syscolumns "
    "C inner join sysobjects O on  (O.xtype = 'U' and C.ID =  O.ID)  join systypes st on st.xusertype "
    "= c.xusertype  join dbo.systypes bt on bt.xusertype = c.xtype  left outer join syscomments cn on "
    "c.cDefault = cn.ID and cn.colid = 1  left join syscomments cv on (cv.ID = O.ID and cv.number = C.colID) "
    " where NOT EXISTS(SELECT 1 FROM C09180 c80 WHERE c80.name = O.NAME)  order by O.Name ";

class AktSloupceTest : public EngineTest {};

// Comparing the whole list fixes the texts, their number and their order. The delete has to come
// first: after the insert it would empty the new snapshot, and without it rows of an earlier call
// would remain beside the new ones.
TEST_F(AktSloupceTest, ClearsAndRefillsTheSnapshotOnTheDataConnection)
{
    AktSloupce(ctx);
    EXPECT_EQ(dataSql(), (std::vector<std::string>{"delete ##SloupceA", kCatalogQuery}));
    // The table is filled from the catalog of the database the connection is in, so the query must
    // not go to the install connection.
    EXPECT_TRUE(installSql().empty());
}

// A failed clear does not stop AktSloupce: the error is kept in FBylaChyba and the insert is still
// sent.
TEST_F(AktSloupceTest, FailingClearIsReportedAndTheQueryStillRuns)
{
    // Matches the delete alone, so the insert is not refused.
    server.onExact("delete ##SloupceA", zuna::test::FakeAnswer::error(208, "Invalid object name '##SloupceA'."));
    AktSloupce(ctx);
    EXPECT_EQ(dataSql().size(), 2u);
    EXPECT_TRUE(ctx.state.FBylaChyba);
}

} // namespace
} // namespace zuna::engine::test
