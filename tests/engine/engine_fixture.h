// A fake server with the install and the data connection open, and helpers to describe
// tables to the engine the way REI_SLOUPCE does.
#pragma once

#include "engine/schema/schema_engine.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zuna::engine::test {

// One described column: a NOT NULL int unless a setter says otherwise.
struct Described {
    std::string table;
    std::string name;
    std::string type = "int";
    std::optional<int> prec = 10;
    std::optional<int> scale = 0;
    bool null = false;
    bool identity = false;
    std::optional<std::string> defaultText;
    int computed = 0;
    std::optional<std::string> vypocet;

    Described typed(std::string typeName, std::optional<int> precision, std::optional<int> scaleValue = 0) const
    {
        Described d = *this;
        d.type = std::move(typeName);
        d.prec = precision;
        d.scale = scaleValue;
        return d;
    }
    Described nullable() const
    {
        Described d = *this;
        d.null = true;
        return d;
    }
    Described withDefault(std::string text) const
    {
        Described d = *this;
        d.defaultText = std::move(text);
        return d;
    }
    Described asIdentity() const
    {
        Described d = *this;
        d.identity = true;
        return d;
    }
    Described computedAs(std::string expression) const
    {
        Described d = *this;
        d.computed = 1;
        d.vypocet = std::move(expression);
        return d;
    }
};

inline Described column(std::string table, std::string name)
{
    Described d;
    d.table = std::move(table);
    d.name = std::move(name);
    return d;
}

ColumnDescription toDescription(const Described &column);

// REI_SLOUPCE as the server answers "select * from REI_SLOUPCE ...".
zuna::test::FakeAnswer describedColumns(const std::vector<Described> &columns);

// A result set of text columns, for the answers of list queries.
zuna::test::FakeAnswer rows(std::vector<std::string> columns, std::vector<DbRow> values);

// The rebuild's check that the copy table holds as many rows as the table.
std::string copyRowCountCheck(const std::string &table);

// The two lists ZrusConstraintTabulka opens for a table given as an SQL literal.
std::string referencingForeignKeysQuery(const std::string &literal);
std::string leftConstraintsQuery(const std::string &literal);

class EngineTest : public testing::Test {
  protected:
    EngineTest();

    void describe(const std::vector<Described> &columns);
    // Statements sent on the data connection / the install connection, in order.
    std::vector<std::string> dataSql() const;
    std::vector<std::string> installSql() const;
    // Priority "0" lines of the run log.
    std::vector<std::string> logLines() const { return t.runLogTexts(); }

    zuna::test::FakeSqlServer server;
    zuna::test::TestContext t{&server.factory()};
    Context &ctx = t.ctx;
    SchemaEngine engine;
    int installConnection = 0;
    int dataConnection = 0;
};

} // namespace zuna::engine::test
