// The column snapshot: the product database's own columns, read from its catalog into
// ##SloupceA in the shape of the install database's description.
#include "engine/schema/column_snapshot.h"

#include "foundation/trace_scope.h"
#include "foundation/context.h"
#include "database/sql_helpers.h"

namespace zuna::engine {

// Type name from the column's user type, length from the base type (in characters for
// nchar/nvarchar), precision, scale, nullability and identity from the column
// properties, the default's first text row and the computed expression's text row.
const std::string_view kSnapshotQuery =
    "insert into /*zIvuz_instalC..*/##SloupceA "
    "(TableName,Table_ID,Col_name,col_id,col_typename,col_len,col_prec,col_scale,col_null,col_identity,DEFAULTTEXT,  "
    "colstat,isComputed,Vypocet )  select O.Name as NameTable,O.ID,C.name,C.ColID,ST.name,  "
    "col_len = case when bt.name in (N'nchar', N'nvarchar') then c.length/2 else c.length end,  "
    "ColumnProperty(O.id, c.name, N'Precision') as col_prec,  ColumnProperty(O.id, c.name, N'Scale') as col_scale,  "
    "convert(bit, ColumnProperty(O.id, c.name, N'AllowsNull')) as Col_null,  "
    "convert(bit, ColumnProperty(O.id, c.name, N'IsIdentity')) as Col_identity,CN.Text,  "
    "C.colstat,C.IsComputed,CV.Text as Vypocet from syscolumns C inner join sysobjects O on  "
    "(O.xtype = 'U' and C.ID =  O.ID)  join systypes st on st.xusertype = c.xusertype  "
    "join dbo.systypes bt on bt.xusertype = c.xtype  left outer join syscomments cn on c.cDefault = cn.ID and cn.colid "
    "= 1  "
    "left join syscomments cv on (cv.ID = O.ID and cv.number = C.colID)  "
    "where NOT EXISTS(SELECT 1 FROM C09180 c80 WHERE c80.name = O.NAME)  "
    "order by O.Name ";

void AktSloupce(Context &ctx)
{
    TraceScope trace(ctx, "AktSloupce (TFrm_srvMain)");
    DbConnection &data = *ctx.state.ADC_data;
    _updateSqlWorkI(ctx, data, "delete ##SloupceA");
    _updateSqlWorkI(ctx, data, kSnapshotQuery);
}

} // namespace zuna::engine
