// INSERT column lists checked against the fixture tables' column types.
#include "tools/tds-standin/fixture_inserts.h"

#include "foundation/text_util.h"
#include "tools/tds-standin/rowversion_columns.h"
#include "tools/tds-standin/tds_builtin.h"

#include <algorithm>
#include <regex>
#include <utility>

namespace zuna::standin {

namespace {

// One part of a name, either bracketed with ]] for a closing bracket, or plain up to a dot, white
// space or an opening bracket. It captures nothing, so kInsert has two groups: 1 is the whole
// dotted name and 2 the column list without its parentheses.
#define ZUNA_PART R"((?:\[(?:[^\]]|\]\])*\]|[^\s.(\[]+))"

// The target's name parts (database, schema, table: any may be left out) and the column list.
const std::regex kInsert(R"(^\s*insert\s+(?:into\s+)?((?:)" ZUNA_PART R"(?\.){0,2})" ZUNA_PART R"()\s*\(([^)]*)\))",
                         std::regex::icase);

#undef ZUNA_PART

// Splits a dotted name and removes the brackets in one pass. Dots inside brackets belong to the
// part, and a part left out stays as an empty string: [my.db]..T gives my.db, an empty part and T.
std::vector<std::string> parts(const std::string &name)
{
    std::vector<std::string> found;
    std::string part;
    bool bracketed = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '[' && part.empty())
            bracketed = true;
        else if (c == ']' && bracketed && i + 1 < name.size() && name[i + 1] == ']')
            part += name[++i];
        else if (c == ']' && bracketed)
            bracketed = false;
        else if (c == '.' && !bracketed)
            found.push_back(std::exchange(part, {}));
        else
            part += c;
    }
    // The last part has no dot after it, so it is added here; the result has at least one element.
    found.push_back(part);
    return found;
}

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

} // namespace

std::optional<test::FakeAnswer> answerFixtureInsert(const test::ServerFixture &fixture,
                                                    const test::FakeSqlServer::Statement &statement)
{
    std::smatch m;
    if (!std::regex_search(statement.sql, m, kInsert))
        return std::nullopt;
    const std::vector<std::string> name = parts(m[1].str());
    // Just a name of three parts gives the database; dbo.T has two and is looked up in the
    // statement's own database.
    const std::string databaseName = name.size() == 3 ? name[0] : statement.database;
    const test::DatabaseFixture *database = fixture.database(databaseName);
    const test::FixtureTable *table = database ? database->table(name.back()) : nullptr;
    // Without column types there is nothing to check the list against.
    if (!table || table->sqlTypes.empty())
        return std::nullopt;
    const std::string list = m[2];
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // At the last column comma is npos, and substr cuts the huge length down to the rest of
        // the list. For "a, b" the rounds give "a" and then " b", which is trimmed to "b".
        const std::string column = unbracketed(trimmed(list.substr(start, comma - start)));
        for (std::size_t i = 0; i < table->columns.size(); ++i) {
            // Columns and types are matched by index, so sqlTypes must have an entry for each
            // column.
            if (equalsNoCase(table->columns[i].name, column) && isRowversionType(table->sqlTypes[i]))
                return explicitRowversionRefused();
        }
        if (comma == std::string::npos)
            return std::nullopt;
        start = comma + 1;
    }
}

} // namespace zuna::standin
