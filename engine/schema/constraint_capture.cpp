// The capture command: five SELECTs over the product database's catalog that build the
// creating statement of every index and constraint in exactly the form of the target list.
#include "engine/schema/constraint_capture.h"

#include "foundation/context.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/trace_log.h"

namespace zuna::engine {

namespace {

constexpr const char *kCrLf = "\r\n";
constexpr int kMaxKeyColumns = 16;
constexpr int kCaptureTimeoutSeconds = 3000;

// SQL expression of a line break inside a built statement.
const std::string kSqlLineBreak = "CHAR(13)+CHAR(10)";

// first + "," + each further column that is present (positions 2 to 16).
std::string columnList(std::string (*column)(int))
{
    std::string list = column(1);
    for (int n = 2; n <= kMaxKeyColumns; ++n)
        list += "+case when " + column(n) + " is null then '' else ','+" + column(n) + " end";
    return list;
}

std::string foreignKeyColumn(int n)
{
    return "COL_NAME(r.fkeyid,r.fkey" + std::to_string(n) + ")";
}

std::string referencedColumn(int n)
{
    return "COL_NAME(r.rkeyid,r.rkey" + std::to_string(n) + ")";
}

// Indexes: CREATE <UNIQUE|clustered|> INDEX name ON table(col,...) ON [PRIMARY]
// UNIQUE only for status exactly 3, "clustered" for status bit 16, else nothing.
std::string indexSelect()
{
    return "select NAZEV=i.name,TABULKANAZEV=o.name,SLOUPEC_DEFAULT='',TYP='IX',PORADI=0," + std::string(kCrLf) +
           " SQLPRIKAZ='CREATE '+case when i.status=3 then 'UNIQUE' when (i.status & 16)<>0 then 'clustered' else '' "
           "end"
           "+' INDEX '+i.name+' ON '+o.name+'('+" +
           columnList(indexKeyColumn) + "+') ON [PRIMARY]'" + kCrLf + plainIndexSource();
}

// Primary keys and unique constraints:
// ALTER TABLE t ADD CONSTRAINT n < PRIMARY KEY | UNIQUE >< CLUSTERED |>
//         (col,...
//         ) ON [PRIMARY]
// A key backed by index 1 counts as the clustered primary key.
std::string keySelect()
{
    return "select NAZEV=OBJECT_NAME(k.constid),TABULKANAZEV=o.name,SLOUPEC_DEFAULT='',TYP='U',PORADI=1," +
           std::string(kCrLf) +
           " SQLPRIKAZ='ALTER TABLE '+o.name+' ADD CONSTRAINT '+OBJECT_NAME(k.constid)"
           "+case when i.indid=1 then ' PRIMARY KEY ' else ' UNIQUE ' end"
           "+case when i.indid=1 then ' CLUSTERED ' else '' end+" +
           kSqlLineBreak + "+'        ('+" + columnList(indexKeyColumn) + "+" + kSqlLineBreak +
           "+'        ) ON [PRIMARY] '" + kCrLf + " from sysconstraints k inner join sysobjects o on o.id=k.id" +
           kCrLf + " inner join sysindexes i on i.id=k.id and i.name=OBJECT_NAME(k.constid)" + kCrLf +
           " inner join sysfilegroups f on f.groupid=i.groupid" + kCrLf +
           " where (k.status & 15) in (1,2) and o.xtype='U'";
}

// Check constraints: ALTER  TABLE [t] ADD CONSTRAINT [n] CHECK <text>; NULL when the
// constraint's text spans more than one text row.
std::string checkSelect()
{
    return "select "
           "NAZEV=OBJECT_NAME(k.constid),TABULKANAZEV=OBJECT_NAME(k.id),SLOUPEC_DEFAULT='',TYP='Check',PORADI=2," +
           std::string(kCrLf) +
           " SQLPRIKAZ=case when exists(select 1 from syscomments m2 where m2.id=m.id and m2.colid>1) then null"
           " else 'ALTER  TABLE ['+OBJECT_NAME(k.id)+'] ADD CONSTRAINT ['+OBJECT_NAME(k.constid)+'] CHECK '+m.text "
           "end" +
           kCrLf + " from syscomments m inner join sysconstraints k on k.constid=m.id" + kCrLf +
           " where (k.status & 15)=4 and m.colid=1";
}

// Foreign keys:
// ALTER TABLE t ADD CONSTRAINT n FOREIGN KEY
//         (col,...) REFERENCES rt ( rcol,...) < ON DELETE CASCADE >< ON UPDATE CASCADE > + " "
std::string foreignKeySelect()
{
    return "select "
           "NAZEV=OBJECT_NAME(r.constid),TABULKANAZEV=OBJECT_NAME(r.fkeyid),SLOUPEC_DEFAULT='',TYP='FK',PORADI=3," +
           std::string(kCrLf) +
           " SQLPRIKAZ='ALTER TABLE '+OBJECT_NAME(r.fkeyid)+' ADD CONSTRAINT '+OBJECT_NAME(r.constid)+' FOREIGN KEY "
           "'+" +
           kSqlLineBreak + "+'        ('+" + columnList(foreignKeyColumn) +
           "+') REFERENCES '+OBJECT_NAME(r.rkeyid)+' ( '+" + columnList(referencedColumn) + "+') '" +
           "+case when OBJECTPROPERTY(r.constid,'CnstIsDeleteCascade')=1 then ' ON DELETE CASCADE ' else '' end"
           "+case when OBJECTPROPERTY(r.constid,'CnstIsUpdateCascade')=1 then ' ON UPDATE CASCADE ' else '' end+' '" +
           kCrLf + " from sysreferences r inner join sysconstraints k on k.constid=r.constid" + kCrLf +
           " where (k.status & 15)=3";
}

// Default constraints whose text fits in one text row:
// ALTER TABLE t ADD CONSTRAINT n DEFAULT <text>
//             FOR col + " "
std::string defaultSelect()
{
    return "select NAZEV=d.name,TABULKANAZEV=o.name,SLOUPEC_DEFAULT=c.name,TYP='FK',PORADI=3," + std::string(kCrLf) +
           " SQLPRIKAZ='ALTER TABLE '+o.name+' ADD CONSTRAINT '+d.name+' DEFAULT '+m.text+" + kSqlLineBreak +
           "+'            FOR '+c.name+' '" + kCrLf +
           " from syscolumns c inner join sysobjects o on o.id=c.id and o.xtype='U'" + kCrLf +
           " inner join sysobjects d on d.id=c.cdefault and OBJECTPROPERTY(d.id,'IsDefaultCnst')=1" + kCrLf +
           " inner join syscomments m on m.id=d.id and m.colid=1" + kCrLf +
           " where not exists(select 1 from syscomments m2 where m2.id=d.id and m2.colid>1)";
}

std::string buildCaptureCommand()
{
    const std::string unionAll = std::string(kCrLf) + "union all" + kCrLf;
    return "DELETE xInstal ..[REI_CONSTRAINTS_Data]" + std::string(kCrLf) +
           "INSERT INTO xInstal ..[REI_CONSTRAINTS_Data] "
           "([NAZEV],TABULKANAZEV,SLOUPEC_DEFAULT,[TYP],[PORADI],[SQLPRIKAZ])" +
           kCrLf + indexSelect() + unionAll + keySelect() + unionAll + checkSelect() + unionAll + foreignKeySelect() +
           unionAll + defaultSelect() + kCrLf + "order by PORADI,NAZEV" + kCrLf;
}

// Restores the connection's command timeout when the capture ends.
class TimeoutOverride {
  public:
    TimeoutOverride(DbConnection &connection, int seconds)
        : m_connection(connection), m_saved(connection.commandTimeout())
    {
        m_connection.setCommandTimeout(seconds);
    }
    ~TimeoutOverride() { m_connection.setCommandTimeout(m_saved); }

  private:
    DbConnection &m_connection;
    int m_saved;
};

} // namespace

std::string plainIndexSource()
{
    return " from sysindexes i inner join sysobjects o on o.id=i.id" + std::string(kCrLf) +
           " where o.xtype='U' and i.indid>0 and i.indid<255" + kCrLf +
           " and INDEXPROPERTY(i.id,i.name,'IsStatistics')=0 and INDEXPROPERTY(i.id,i.name,'IsHypothetical')=0" +
           kCrLf +
           " and not exists(select 1 from sysobjects k where k.parent_obj=i.id and k.name=i.name"
           " and OBJECTPROPERTY(k.id,'IsConstraint')=1)";
}

std::string indexKeyColumn(int n)
{
    return "INDEX_COL(QUOTENAME(SCHEMA_NAME(o.uid))+'.'+QUOTENAME(o.name),i.indid," + std::to_string(n) + ")";
}

const std::string &captureCommand()
{
    static const std::string command = buildCaptureCommand();
    return command;
}

void Natahniconstraints(Context &ctx)
{
    _log(ctx, "Z-Natažení constraint", "0");
    const std::string sql = _ReplaceAll(captureCommand(), "xInstal", quoteIdentifier(ctx.state.FNAZEVINSTAL), "U");
    DbConnection &data = *ctx.state.ADC_data;
    {
        TimeoutOverride timeout(data, kCaptureTimeoutSeconds);
        _ExecSQL(ctx, data, sql);
    }
    _log(ctx, "K-Natažení constraint", "0");
}

} // namespace zuna::engine
