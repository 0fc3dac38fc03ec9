// Column definition texts and create-table statements.
#include "engine/schema/column_definition.h"

#include "tests/engine/engine_fixture.h"

namespace zuna::engine::test {
namespace {

// One row of the table below: a column and the doplCon switch go into FieldCalc, and the text and
// the flag must come out. The label becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores.
struct DefinitionCase {
    const char *label;
    Described column;
    // Allows the default to be written into the definition as a constraint.
    bool doplCon;
    const char *expected;
    // What the flag must be after the call when it was false before.
    bool defaultSet;
};

// The table is T throughout, which is why constraints are called DF_T_ plus the column. For
// character and binary types prec carries the length, with -1 for max: nvarchar with 50 gives
// "(50)", with -1 "(max)".
Described col(std::string name, std::string type, std::optional<int> prec, std::optional<int> scale, bool null,
              std::optional<std::string> defaultText = std::nullopt)
{
    Described d = column("T", std::move(name)).typed(std::move(type), prec, scale);
    d.null = null;
    d.defaultText = std::move(defaultText);
    return d;
}

Described identity()
{
    return col("ID", "int", 10, 0, false).asIdentity();
}

// Has a type and a default on purpose: neither may show in the result, which is only the name and
// the expression.
Described computed()
{
    return col("C", "numeric", 18, 2, false, "((0))").computedAs("([A]*(2))");
}

// Blanks count, doubled and trailing ones included. An inline default needs three things at once:
// doplCon, a NOT NULL column and a default text; the cases take each away in turn. For datetime2 a
// scale of 3 is written out, while 0 and 7 leave the bare type.
const DefinitionCase kCases[] = {
    {"IntNotNull", col("A", "int", 10, 0, false), false, "A int   NOT NULL ", false},
    {"NvarcharNullable", col("B", "nvarchar", 50, 0, true), false, "B nvarchar  (50)  collate database_default  NULL ",
     false},
    {"NvarcharMax", col("X", "nvarchar", -1, 0, true), false, "X nvarchar (max) collate database_default  NULL ",
     false},
    {"NumericWithInlineDefault", col("N", "numeric", 18, 2, false, "((0))"), true,
     "N numeric  (18,2)  NOT NULL CONSTRAINT DF_T_N default ((0))", true},
    {"NumericDefaultWithoutDoplCon", col("N", "numeric", 18, 2, false, "((0))"), false, "N numeric  (18,2)  NOT NULL ",
     false},
    {"VarcharMaxWithoutBlanks", col("V", "varchar", -1, 0, true), false,
     "V varchar (max) collate database_default  NULL ", false},
    {"VarbinaryLengthNoCollation", col("VB", "varbinary", 16, 0, false), false, "VB varbinary  (16)  NOT NULL ", false},
    {"VarbinaryMax", col("VB", "varbinary", -1, 0, true), false, "VB varbinary (max) NULL ", false},
    {"NtextNeitherLengthNorCollation", col("NT", "ntext", 1073741823, 0, true), false, "NT ntext   NULL ", false},
    {"DecimalBare", col("D", "decimal", 10, 2, false), false, "D decimal   NOT NULL ", false},
    {"NumericTestIsCaseSensitive", col("N", "NUMERIC", 18, 2, false), false, "N NUMERIC   NOT NULL ", false},
    {"Datetime2Scale3", col("DT", "datetime2", 27, 3, true), false, "DT datetime2 ( 3)  NULL ", false},
    {"Datetime2Scale7Bare", col("DT", "datetime2", 27, 7, true), false, "DT datetime2   NULL ", false},
    {"Datetime2Scale0Bare", col("DT", "datetime2", 19, 0, true), false, "DT datetime2   NULL ", false},
    {"Identity", identity(), false, "ID int IDENTITY (1,1)   NOT NULL ", false},
    {"ComputedIsNameAsExpression", computed(), true, "C as ([A]*(2))", false},
    {"NotNullWithoutDefaultNeverInline", col("A", "int", 10, 0, false), true, "A int   NOT NULL ", false},
    {"NullableDefaultNeverInline", col("B", "nvarchar", 50, 0, true, "('')"), true,
     "B nvarchar  (50)  collate database_default  NULL ", false},
    {"NcharInlineEmptyText", col("K", "nchar", 3, 0, false, "('')"), true,
     "K nchar  (3)  collate database_default  NOT NULL CONSTRAINT DF_T_K default ('')", true},
};

class FieldCalcTest : public testing::TestWithParam<DefinitionCase> {};

TEST_P(FieldCalcTest, BuildsTheDefinitionText)
{
    const DefinitionCase &c = GetParam();
    // Starts false, so a true can only come from FieldCalc.
    bool defaultSet = false;
    EXPECT_EQ(FieldCalc(toDescription(c.column), c.doplCon, defaultSet), c.expected);
    EXPECT_EQ(defaultSet, c.defaultSet);
}

// FieldCalc raises the flag but does not lower it: column A has no default, and the true from
// before stays. A caller that asks about one column must clear it first.
TEST(FieldCalcTest, LeavesFDefaultSetByAnEarlierDefinition)
{
    bool defaultSet = true;
    FieldCalc(toDescription(col("A", "int", 10, 0, false)), true, defaultSet);
    EXPECT_TRUE(defaultSet);
}

// Names each instance after its label, so a failing case can be told from the output.
INSTANTIATE_TEST_SUITE_P(Rules, FieldCalcTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DefinitionCase> &info) { return info.param.label; });

class CreateTabulkyTest : public EngineTest {};

// Column U belongs to table Z and must not turn up in T's statement.
TEST_F(CreateTabulkyTest, RealTableJoinsTheTablesDefinitionsInOrder)
{
    describe({col("A", "int", 10, 0, false), col("B", "nvarchar", 50, 0, true), column("U", "Z")});
    EXPECT_EQ(CreateTabulky(ctx, engine, "T", false),
              "CREATE TABLE T ( \r\nA int   NOT NULL  ,\r\nB nvarchar  (50)  collate database_default  NULL  )");
}

// The switch is off, yet the #R_ copy gets N's default inline, under the name DF_T_N without the
// prefix.
TEST_F(CreateTabulkyTest, CopyTableAlwaysGetsInlineDefaultsAndRestoresTheSwitch)
{
    describe({col("A", "int", 10, 0, false), col("N", "numeric", 18, 2, false, "((0))")});
    engine.FDoplCon = false;
    EXPECT_EQ(
        CreateTabulky(ctx, engine, "T", true),
        "CREATE TABLE #R_T ( \r\nA int   NOT NULL  ,\r\nN numeric  (18,2)  NOT NULL CONSTRAINT DF_T_N default ((0)) )");
    // The switch is back to off, while FDefault keeps the true that N's inline default set.
    EXPECT_FALSE(engine.FDoplCon);
    EXPECT_TRUE(engine.FDefault);
    // The same columns for the real table have no inline default, which shows that the restored
    // switch is obeyed.
    EXPECT_EQ(CreateTabulky(ctx, engine, "T", false),
              "CREATE TABLE T ( \r\nA int   NOT NULL  ,\r\nN numeric  (18,2)  NOT NULL  )");
}

} // namespace
} // namespace zuna::engine::test
