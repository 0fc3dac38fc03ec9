// The engine tests' fake server with two open connections.
#include "tests/engine/engine_fixture.h"

namespace zuna::engine::test {

namespace {

// Prepares the fake server for the engine tests and builds the answers and statement texts they
// compare with. A Described column can be turned into the engine's own struct or into a row of the
// server's answer, where an absent number becomes a NULL cell. The fixture opens the install
// connection first and the data connection second, and later reads the statements of each by that
// number.
DbValue optionalText(const std::optional<int> &value)
{
    return value ? DbValue(std::to_string(*value)) : std::nullopt;
}

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value. A
// failed open is recorded and the connection is still handed back.
std::unique_ptr<DbConnection> openConnection(zuna::test::FakeSqlServer &server, const std::string &database)
{
    std::unique_ptr<DbConnection> connection = server.factory().create();
    connection->setConnectionString("Driver={FreeTDS};Server={s};Database={" + database + "};UID={sa};PWD={x}");
    EXPECT_TRUE(connection->open().has_value());
    return connection;
}

} // namespace

ColumnDescription toDescription(const Described &column)
{
    ColumnDescription row;
    row.TABLENAME = column.table;
    row.COL_NAME = column.name;
    row.COL_TYPENAME = column.type;
    row.COL_PREC = column.prec;
    row.COL_SCALE = column.scale;
    row.COL_NULL = column.null;
    row.COL_IDENTITY = column.identity;
    row.DEFAULTTEXT = column.defaultText;
    row.iscomputed = column.computed;
    row.VYPOCET = column.vypocet;
    return row;
}

zuna::test::FakeAnswer describedColumns(const std::vector<Described> &columns)
{
    std::vector<DbRow> values;
    int id = 0;
    for (const Described &c : columns) {
        ++id;
        // The cells follow the header below by position, so both must change together. The
        // precision fills COL_LEN and COL_PREC alike: a default column gives 10, 10 and scale 0.
        // COL_ID runs from 1 over the whole list, even when it holds several tables.
        values.push_back(DbRow{c.table, "1", c.name, std::to_string(id), c.type, optionalText(c.prec),
                               optionalText(c.prec), optionalText(c.scale), c.null ? "1" : "0", c.identity ? "1" : "0",
                               c.defaultText, "0", std::to_string(c.computed), c.vypocet});
    }
    return zuna::test::FakeAnswer::table({"TABLENAME", "TABLE_ID", "COL_NAME", "COL_ID", "COL_TYPENAME", "COL_LEN",
                                          "COL_PREC", "COL_SCALE", "COL_NULL", "COL_IDENTITY", "DEFAULTTEXT", "colstat",
                                          "iscomputed", "VYPOCET"},
                                         std::move(values));
}

zuna::test::FakeAnswer rows(std::vector<std::string> columns, std::vector<DbRow> values)
{
    return zuna::test::FakeAnswer::table(std::move(columns), std::move(values));
}

std::string copyRowCountCheck(const std::string &table)
{
    // The constructor's pattern matches the start of this text, so a change to the start has to be
    // made there as well.
    return "SELECT CASE WHEN (SELECT COUNT_BIG(*) FROM #R_" + table + ")=(SELECT COUNT_BIG(*) FROM " + table +
           ") THEN 1 ELSE 0 END";
}

std::string referencingForeignKeysQuery(const std::string &literal)
{
    // Each row of the result is a finished ALTER TABLE statement. The literal is pasted in as it
    // is, so the caller passes it with its quotes.
    return "SELECT 'ALTER TABLE ' +  QUOTENAME(OBJECT_SCHEMA_NAME(parent_object_id))+'.' + "
           "QUOTENAME(OBJECT_NAME(parent_object_id))+ ' DROP CONSTRAINT ' + QUOTENAME(name)FROM sys.foreign_keys WHERE "
           "referenced_object_id = object_id(" +
           literal + ")";
}

std::string leftConstraintsQuery(const std::string &literal)
{
    // The view has one row for each column of a constraint, so without distinct a key over two
    // columns would give the same DROP twice.
    return "SELECT distinct 'ALTER TABLE '+  QUOTENAME(TABLE_NAME)+ '  DROP CONSTRAINT '+ QUOTENAME(CONSTRAINT_NAME) "
           "FROM [INFORMATION_SCHEMA].[CONSTRAINT_COLUMN_USAGE] where TABLE_NAME = " +
           literal;
}

EngineTest::EngineTest()
{
    // A rebuild's copy table holds every row of its table until a test says otherwise.
    server.onRegex("^SELECT CASE WHEN \\(SELECT COUNT_BIG\\(\\*\\) FROM #R_", rows({""}, {{"1"}}));
    ctx.state.FNAZEVINSTAL = "ZIVUZ_INSTALC";
    ctx.state.FRei_databaze = "zIvuz_A";
    ctx.state.FNazevDatabaze = "zIvuz_A";
    ctx.state.TichyRezim = true;
    // The order of these two lines decides the numbers set below: swapped, dataSql() would return
    // the statements of the install connection.
    ctx.state.ADC_INSTAL = openConnection(server, "ZIVUZ_INSTALC");
    ctx.state.ADC_data = openConnection(server, "zIvuz_A");
    installConnection = 1;
    dataConnection = 2;
}

void EngineTest::describe(const std::vector<Described> &columns)
{
    server.onExact(std::string(InstallSchema::kQuery), describedColumns(columns));
}

std::vector<std::string> EngineTest::dataSql() const
{
    return server.sqlTextsOf(dataConnection);
}

std::vector<std::string> EngineTest::installSql() const
{
    return server.sqlTextsOf(installConnection);
}

} // namespace zuna::engine::test
