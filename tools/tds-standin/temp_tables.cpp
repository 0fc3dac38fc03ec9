// Temporary tables: the batch read token by token, branches followed where their condition
// tests a temporary table's OBJECT_ID.
#include "tools/tds-standin/temp_tables.h"

#include "tools/tds-standin/rowversion_columns.h"
#include "tools/tds-standin/tds_builtin.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zuna::standin {

namespace {

using test::FakeAnswer;

// Digits count as word characters, so the number 0 arrives as a Word token; operators, commas and
// semicolons arrive as Other.
struct Token {
    enum class Kind { Word, Literal, Open, Close, Other };
    Kind kind = Kind::Other;
    std::string text; // a literal's value without its quotes
};

// How sure the walk is that a statement runs. Tables change and errors rise under Yes; under No
// and Maybe, use() does nothing.
enum class Reach { Yes, No, Maybe };

// Goes through unsigned char because toupper is undefined for negative values, which bytes of
// UTF-8 text can have as plain char.
std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::toupper(c); });
    return result;
}

// The dot belongs to a word so that tempdb..#T stays one token, and bytes from 0x80 up keep UTF-8
// letters whole.
bool wordChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '@' || c == '#' || c == '$' || c == '.' || u >= 0x80;
}

// Expects i just behind the opening quote and returns the index behind the closing one, or the
// text's end when the literal is not closed. The text 'it''s' yields it's.
std::size_t literalEnd(std::string_view sql, std::size_t i, std::string &value)
{
    while (i < sql.size()) {
        if (sql[i] != '\'') {
            value += sql[i++];
            continue;
        }
        if (i + 1 < sql.size() && sql[i + 1] == '\'') {
            value += '\'';
            i += 2;
            continue;
        }
        return i + 1;
    }
    return i;
}

// A name: word characters, dots and [bracketed] parts (kept with their brackets).
std::size_t nameEnd(std::string_view sql, std::size_t i)
{
    while (i < sql.size()) {
        if (sql[i] == '[') {
            for (++i; i < sql.size(); ++i) {
                // A doubled closing bracket stands for one inside the name, so [a]]b] is a single
                // part and its first ] does not end it.
                if (sql[i] == ']' && i + 1 < sql.size() && sql[i + 1] == ']')
                    ++i;
                else if (sql[i] == ']')
                    break;
            }
            // Steps over the closing bracket. For an unclosed one the index ends one past the
            // text, which lex copes with because substr cuts the length and its loop stops.
            ++i;
        } else if (wordChar(sql[i])) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

// Blanks and comments leave no token, so the other functions can look at neighbours by index
// alone. Each branch moves i forward, which is what ends the loop.
std::vector<Token> lex(std::string_view sql)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && next == '-') {
            // Without a line break find gives npos, and min turns that into the end of the text.
            i = std::min(sql.find('\n', i), sql.size());
        } else if (c == '/' && next == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            // The literal test stands before the word test because N is itself a word character;
            // otherwise the prefix of N'…' would become a word of its own.
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == '\'' || ((c == 'N' || c == 'n') && next == '\'')) {
            Token literal{Token::Kind::Literal, {}};
            i = literalEnd(sql, i + (c == '\'' ? 1 : 2), literal.text);
            tokens.push_back(std::move(literal));
        } else if (c == '[' || wordChar(c)) {
            const std::size_t end = nameEnd(sql, i);
            tokens.push_back({Token::Kind::Word, std::string(sql.substr(i, end - i))});
            i = end;
        } else if (c == '(' || c == ')') {
            tokens.push_back({c == '(' ? Token::Kind::Open : Token::Kind::Close, std::string(1, c)});
            ++i;
        } else {
            // A run of comparison characters makes one token, so that condition() can compare with
            // "<>"; a comma or semicolon stays a single character.
            std::size_t end = i + 1;
            while (end < sql.size() && std::string_view("<>=!").find(c) != std::string_view::npos &&
                   std::string_view("<>=!").find(sql[end]) != std::string_view::npos)
                ++end;
            tokens.push_back({Token::Kind::Other, std::string(sql.substr(i, end - i))});
            i = end;
        }
    }
    return tokens;
}

// The word must be given in upper case. Callers may pass i - 1 at the first token: the unsigned
// index wraps to a huge value and fails the size check. A bracketed [SELECT] keeps its brackets
// and so is no keyword.
bool isWord(const std::vector<Token> &tokens, std::size_t i, std::string_view word)
{
    return i < tokens.size() && tokens[i].kind == Token::Kind::Word && upper(tokens[i].text) == word;
}

bool isAnyWord(const std::vector<Token> &tokens, std::size_t i, std::initializer_list<std::string_view> words)
{
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return isWord(tokens, i, word); });
}

// The temporary table a name is: its last part when that begins with #.
std::string tempName(const std::string &name)
{
    // "tempdb..#T" gives "#T", and a name without dots is taken whole. The case stays as written,
    // for use in error texts; key() makes it upper case for lookups.
    const std::size_t dot = name.rfind('.');
    std::string last = dot == std::string::npos ? name : name.substr(dot + 1);
    return last.starts_with('#') ? last : std::string();
}

// The keywords at which conditionEnd and statementEnd see a new statement. END and ELSE are absent
// because statementEnd treats them on its own.
bool startsStatement(const std::vector<Token> &tokens, std::size_t i)
{
    return isAnyWord(tokens, i, {"SELECT", "INSERT", "UPDATE", "DELETE", "DROP", "CREATE", "EXEC", "EXECUTE", "BEGIN",
                                 "SET", "PRINT", "RAISERROR", "RETURN", "DECLARE", "TRUNCATE", "ALTER", "IF", "WHILE",
                                 "USE", "KILL", "WAITFOR", "GOTO", "BREAK", "CONTINUE"});
}

// BEGIN TRAN has no matching END. Counted as a block, it would make statementEnd run on through
// the statements that follow.
bool beginsBlock(const std::vector<Token> &tokens, std::size_t i)
{
    return isWord(tokens, i, "BEGIN") && !isAnyWord(tokens, i + 1, {"TRAN", "TRANSACTION", "DISTRIBUTED"});
}

// Where the condition of an IF or WHILE ends: at the first statement keyword outside brackets.
std::size_t conditionEnd(const std::vector<Token> &tokens, std::size_t from, std::size_t end)
{
    // Keywords in brackets belong to the condition, as in IF EXISTS (SELECT …). In IF
    // OBJECT_ID('tempdb..#T') IS NOT NULL DROP TABLE #T the IF is token 0 and the result is 8, the
    // DROP. Without any statement the result is end, which makes an empty body.
    int depth = 0;
    for (std::size_t i = from; i < end; ++i) {
        depth += tokens[i].kind == Token::Kind::Open ? 1 : tokens[i].kind == Token::Kind::Close ? -1 : 0;
        if (depth == 0 && startsStatement(tokens, i))
            return i;
    }
    return end;
}

// Declared ahead because it and ifEnd call each other for nested IFs.
std::size_t statementEnd(const std::vector<Token> &tokens, std::size_t from, std::size_t end);

// Skips the condition, one statement and, if present, ELSE with its statement. A nested IF
// consumes the ELSE that follows it first, so an ELSE pairs with the nearest IF.
std::size_t ifEnd(const std::vector<Token> &tokens, std::size_t from, std::size_t end)
{
    std::size_t i = statementEnd(tokens, conditionEnd(tokens, from + 1, end), end);
    if (isWord(tokens, i, "ELSE"))
        i = statementEnd(tokens, i + 1, end);
    return i;
}

// Where the one statement that starts at from ends (a BEGIN … END block is one).
std::size_t statementEnd(const std::vector<Token> &tokens, std::size_t from, std::size_t end)
{
    if (from >= end)
        return end;
    if (isAnyWord(tokens, from, {"IF", "WHILE"}))
        return ifEnd(tokens, from, end);
    const bool block = beginsBlock(tokens, from);
    const bool insert = isWord(tokens, from, "INSERT");
    const bool update = isWord(tokens, from, "UPDATE");
    bool partDone = false; // INSERT's SELECT or EXEC, UPDATE's SET
    int depth = 0;
    // The scan starts behind the first token, so a leading BEGIN has to be counted here.
    int blocks = block ? 1 : 0;
    for (std::size_t i = from + 1; i < end; ++i) {
        const Token &t = tokens[i];
        depth += t.kind == Token::Kind::Open ? 1 : t.kind == Token::Kind::Close ? -1 : 0;
        // Inside brackets nothing can end the statement; subqueries and column lists are passed
        // over whole.
        if (depth != 0)
            continue;
        // CASE is counted with the blocks because it closes with END too. Otherwise the END of a
        // CASE would close the surrounding BEGIN block early.
        if (beginsBlock(tokens, i) || isWord(tokens, i, "CASE")) {
            ++blocks;
            continue;
        }
        // Returns once the count falls to zero and the statement is itself a block; in any other
        // statement the END merely closed a CASE.
        if (isWord(tokens, i, "END") && blocks > 0) {
            if (--blocks == 0 && block)
                return i + 1;
            continue;
        }
        if (blocks > 0)
            continue;
        if (t.kind == Token::Kind::Other && t.text == ";")
            return i + 1;
        const bool part = (insert && isAnyWord(tokens, i, {"SELECT", "EXEC", "EXECUTE"})) ||
                          (update && isWord(tokens, i, "SET"));
        // INSERT INTO #T SELECT a FROM b SELECT 1 holds two statements: the first SELECT feeds the
        // INSERT and is passed over, the second ends it.
        if (part && !partDone) {
            partDone = true;
            continue;
        }
        // A SELECT behind UNION, UNION ALL, EXCEPT or INTERSECT continues the same query.
        if (isWord(tokens, i, "SELECT") && isAnyWord(tokens, i - 1, {"UNION", "ALL", "EXCEPT", "INTERSECT"}))
            continue;
        // ELSE is left unconsumed for ifEnd or branch(), which look for it at the returned index.
        if (isWord(tokens, i, "ELSE") || (startsStatement(tokens, i) && !isWord(tokens, i, "SET")))
            return i;
    }
    return end;
}

// Combines the reach of the surrounding code with a branch condition. A false condition gives No
// even inside a Maybe; a Yes with an unknown condition gives Maybe; Yes needs both to be certain.
Reach within(Reach outer, std::optional<bool> condition)
{
    if (outer == Reach::No || (condition && !*condition))
        return Reach::No;
    return outer == Reach::Maybe || !condition ? Reach::Maybe : Reach::Yes;
}

} // namespace

// One walk through a batch for one connection. statements() hands branches to branch() and dynamic
// text to executed(), which comes back through batch(); names end in use(), where tables are made
// and dropped. It keeps a reference to the tables, so it must not outlive them.
class TempTablesRun {
  public:
    TempTablesRun(TempTables &tables, int connection) : m_tables(tables), m_connection(connection) {}

    // Also entered for the text of an EXEC, with the reach of that EXEC. The text gets its own
    // token list, while the tables are shared with the outer batch.
    std::optional<FakeAnswer> batch(std::string_view sql, Reach reach)
    {
        const std::vector<Token> tokens = lex(sql);
        return statements(tokens, 0, tokens.size(), reach);
    }

  private:
    std::optional<FakeAnswer> statements(const std::vector<Token> &tokens, std::size_t from, std::size_t end, Reach reach);
    // Like executed(), moves i behind what it has consumed, and statements() goes on from there.
    std::optional<FakeAnswer> branch(const std::vector<Token> &tokens, std::size_t &i, std::size_t end, Reach reach);
    std::optional<FakeAnswer> executed(const std::vector<Token> &tokens, std::size_t &i, std::size_t end, Reach reach);
    std::optional<FakeAnswer> use(const std::vector<Token> &tokens, std::size_t i, Reach reach);
    std::optional<bool> condition(const std::vector<Token> &tokens, std::size_t from, std::size_t end) const;
    std::string tableKey(const std::string &name) const;
    // Here name is the index of the table's name token, and key comes from tableKey().
    void rememberRowversions(const std::vector<Token> &tokens, std::size_t name, const std::string &key);
    bool namesRowversion(const std::vector<Token> &tokens, std::size_t name, const std::string &key) const;

    TempTables &m_tables;
    int m_connection;
};

namespace {

std::string key(std::string_view name)
{
    return upper(name);
}

} // namespace

// The name must carry its # and no database part, as tempName() gives it. The ## test comes first
// because such a name also starts with a single #; a global table is found whatever the
// connection.
bool TempTables::exists(int connection, std::string_view name) const
{
    if (name.starts_with("##"))
        return m_global.contains(key(name));
    return m_local.contains({connection, key(name)});
}

void TempTables::endSession(int connection)
{
    // The column notes go before the tables, since the entries of m_local and m_global are what
    // tells which keys to erase. The key must be built as tableKey() builds it, such as "5:#T" for
    // connection 5.
    for (const auto &table : m_local)
        if (table.first == connection)
            m_rowversions.erase(std::to_string(connection) + ":" + table.second);
    for (const auto &[name, owner] : m_global)
        if (owner == connection)
            m_rowversions.erase(name);
    std::erase_if(m_local, [&](const auto &table) { return table.first == connection; });
    std::erase_if(m_global, [&](const auto &table) { return table.second == connection; });
}

std::optional<FakeAnswer> TempTables::run(int connection, std::string_view sql)
{
    // A temporary table's name holds a #, also within the text of an EXEC, so a batch without one
    // needs no reading.
    if (sql.find('#') == std::string_view::npos)
        return std::nullopt;
    return TempTablesRun(*this, connection).batch(sql, Reach::Yes);
}

std::optional<FakeAnswer> TempTablesRun::statements(const std::vector<Token> &tokens, std::size_t from,
                                                    std::size_t end, Reach reach)
{
    // Walks token by token, not statement by statement. The first error ends the walk, and the
    // creations and drops made before it stay in effect.
    for (std::size_t i = from; i < end;) {
        // In DROP TABLE IF EXISTS the IF follows TABLE and opens no branch.
        if (isAnyWord(tokens, i, {"IF", "WHILE"}) && !isWord(tokens, i - 1, "TABLE")) {
            if (auto error = branch(tokens, i, end, reach))
                return error;
            continue;
        }
        const bool word = tokens[i].kind == Token::Kind::Word;
        // Matching the end of the word also catches a qualified name such as sys.sp_executesql.
        if (word && (isAnyWord(tokens, i, {"EXEC", "EXECUTE"}) || upper(tokens[i].text).ends_with("SP_EXECUTESQL") ||
                     !tempName(tokens[i].text).empty())) {
            if (auto error = executed(tokens, i, end, reach))
                return error;
            continue;
        }
        ++i;
    }
    return std::nullopt;
}

// IF or WHILE: the condition is compiled when reached; a branch only when taken.
std::optional<FakeAnswer> TempTablesRun::branch(const std::vector<Token> &tokens, std::size_t &i, std::size_t end,
                                                Reach reach)
{
    const std::size_t body = conditionEnd(tokens, i + 1, end);
    // Evaluated once, before either branch is walked, so a DROP in the first branch cannot change
    // whether the ELSE is taken.
    const std::optional<bool> holds = condition(tokens, i + 1, body);
    // A table read in the condition fails here when missing. The name in OBJECT_ID('…') is a
    // Literal token, which use() ignores, so testing for a missing table raises nothing.
    for (std::size_t at = i + 1; at < body; ++at) {
        if (auto error = use(tokens, at, reach))
            return error;
    }
    std::size_t after = statementEnd(tokens, body, end);
    // The body of a WHILE is walked once, like that of an IF.
    if (auto error = statements(tokens, body, after, within(reach, holds)))
        return error;
    if (isWord(tokens, after, "ELSE")) {
        const std::size_t elseEnd = statementEnd(tokens, after + 1, end);
        // ELSE gets the opposite of a known condition; an unknown one stays unknown, so both
        // branches become Maybe.
        if (auto error = statements(tokens, after + 1, elseEnd, within(reach, holds ? std::optional(!*holds) : std::nullopt)))
            return error;
        after = elseEnd;
    }
    i = after;
    return std::nullopt;
}

// EXEC('…') and sp_executesql N'…' run their text as a batch of its own when reached; a name
// of a temporary table is used.
std::optional<FakeAnswer> TempTablesRun::executed(const std::vector<Token> &tokens, std::size_t &i, std::size_t end,
                                                  Reach reach)
{
    if (!tempName(tokens[i].text).empty()) {
        auto error = use(tokens, i, reach);
        ++i;
        return error;
    }
    const bool dynamic = isAnyWord(tokens, i, {"EXEC", "EXECUTE"});
    // Just the EXEC word is skipped. The tokens behind it return to statements(), which is how
    // sp_executesql after EXEC is found.
    if (dynamic && !(i + 1 < end && tokens[i + 1].kind == Token::Kind::Open)) {
        ++i; // EXEC of a procedure
        return std::nullopt;
    }
    std::string text;
    std::size_t at = i + 1;
    if (dynamic) {
        // Joins the literals and passes over the other tokens: EXEC('DROP TABLE ' + '#T') runs
        // DROP TABLE #T. The scan starts on the opening bracket, so depth returns to zero at the
        // matching one.
        int depth = 0;
        for (; at < end; ++at) {
            depth += tokens[at].kind == Token::Kind::Open ? 1 : tokens[at].kind == Token::Kind::Close ? -1 : 0;
            if (tokens[at].kind == Token::Kind::Literal)
                text += tokens[at].text;
            if (depth == 0)
                break;
        }
        ++at;
    } else if (at < end && tokens[at].kind == Token::Kind::Literal) {
        text = tokens[at++].text;
    }
    i = at;
    // Text under Maybe is still walked, but use() lets nothing in it count.
    if (reach == Reach::No || text.empty())
        return std::nullopt;
    return batch(text, reach);
}

// A name of a temporary table in a statement that is reached: made, dropped or read.
std::optional<FakeAnswer> TempTablesRun::use(const std::vector<Token> &tokens, std::size_t i, Reach reach)
{
    const std::string name = tokens[i].kind == Token::Kind::Word ? tempName(tokens[i].text) : std::string();
    if (name.empty() || reach != Reach::Yes)
        return std::nullopt;
    // Read before any change. The error checks below all come ahead of the updates, so a refused
    // statement leaves the tables as they were.
    const bool exists = m_tables.exists(m_connection, name);
    // SELECT … INTO #T creates the table, whereas INSERT INTO #T needs it to exist.
    const bool selectInto = isWord(tokens, i - 1, "INTO") && !isWord(tokens, i - 2, "INSERT");
    const bool create = selectInto || (isWord(tokens, i - 1, "TABLE") && isWord(tokens, i - 2, "CREATE"));
    const bool dropIfExists = isWord(tokens, i - 1, "EXISTS") && isWord(tokens, i - 2, "IF") &&
                              isWord(tokens, i - 3, "TABLE") && isWord(tokens, i - 4, "DROP");
    const bool drop = dropIfExists || (isWord(tokens, i - 1, "TABLE") && isWord(tokens, i - 2, "DROP"));
    if (create && exists)
        return FakeAnswer::error(2714, "There is already an object named '" + name + "' in the database.");
    if (drop && !exists && !dropIfExists)
        return FakeAnswer::error(3701, "Cannot drop the table '" + name +
                                           "', because it does not exist or you do not have permission.");
    if (!create && !drop && !exists)
        return FakeAnswer::error(208, "Invalid object name '" + name + "'.", "42S02");
    const bool insert = isWord(tokens, i - 1, "INSERT") || (isWord(tokens, i - 1, "INTO") && isWord(tokens, i - 2, "INSERT"));
    if (insert && namesRowversion(tokens, i, tableKey(name)))
        return explicitRowversionRefused();
    // SELECT INTO has no column definitions behind the name to read types from.
    if (create && !selectInto)
        rememberRowversions(tokens, i, tableKey(name));
    // Forgotten with the table, so that a later one of the same name does not inherit its
    // rowversion columns.
    if (drop)
        m_tables.m_rowversions.erase(tableKey(name));
    if (create && name.starts_with("##"))
        m_tables.m_global[key(name)] = m_connection;
    else if (create)
        m_tables.m_local.insert({m_connection, key(name)});
    else if (drop && name.starts_with("##"))
        m_tables.m_global.erase(key(name));
    else if (drop)
        m_tables.m_local.erase({m_connection, key(name)});
    return std::nullopt;
}

// Local names get the connection in front, since two sessions may each have a #T: "5:#T" and
// "6:#T". A global name is its own key.
std::string TempTablesRun::tableKey(const std::string &name) const
{
    return name.starts_with("##") ? key(name) : std::to_string(m_connection) + ":" + key(name);
}

namespace {

// The names of a column list or a column definition list that follows the name: the first
// word of each item (with the word after it: the type, for a definition list).
std::vector<std::string> listedColumns(const std::vector<Token> &tokens, std::size_t name, bool withType,
                                       std::vector<std::string> *types)
{
    std::vector<std::string> columns;
    // Without a bracket right behind the name there is no list, as in INSERT INTO #T SELECT …, and
    // the result is empty.
    if (name + 1 >= tokens.size() || tokens[name + 1].kind != Token::Kind::Open)
        return columns;
    int depth = 0;
    bool itemStart = true;
    for (std::size_t i = name + 1; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        depth += t.kind == Token::Kind::Open ? 1 : t.kind == Token::Kind::Close ? -1 : 0;
        if (depth == 0)
            break;
        // Commas count at depth 1 alone. In (a int, b decimal(10,2), c rowversion) the comma
        // between 10 and 2 is at depth 2, so the columns are A, B and C.
        if (depth == 1 && t.kind == Token::Kind::Other && t.text == ",") {
            itemStart = true;
            continue;
        }
        if (depth == 1 && itemStart && t.kind == Token::Kind::Word) {
            columns.push_back(upper(unbracketed(t.text)));
            // One type is pushed for each column, an empty one if need be, so both lists keep the
            // same length and index.
            if (withType && types)
                types->push_back(i + 1 < tokens.size() ? tokens[i + 1].text : std::string());
            itemStart = false;
        } else if (t.kind != Token::Kind::Open) {
            itemStart = false;
        }
    }
    return columns;
}

} // namespace

void TempTablesRun::rememberRowversions(const std::vector<Token> &tokens, std::size_t name, const std::string &key)
{
    std::vector<std::string> types;
    const std::vector<std::string> columns = listedColumns(tokens, name, true, &types);
    std::set<std::string> rowversions;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (isRowversionType(types[i]))
            rowversions.insert(columns[i]);
    }
    // No entry means no rowversion columns; namesRowversion() relies on that.
    if (rowversions.empty())
        m_tables.m_rowversions.erase(key);
    else
        m_tables.m_rowversions[key] = std::move(rowversions);
}

bool TempTablesRun::namesRowversion(const std::vector<Token> &tokens, std::size_t name, const std::string &key) const
{
    const auto found = m_tables.m_rowversions.find(key);
    if (found == m_tables.m_rowversions.end())
        return false;
    const std::vector<std::string> columns = listedColumns(tokens, name, false, nullptr);
    return std::any_of(columns.begin(), columns.end(), [&](const std::string &c) { return found->second.contains(c); });
}

// OBJECT_ID('tempdb..#T') <> 0 | > 0 | IS NOT NULL | IS NULL, alone or first of an AND or OR;
// nullopt for any other condition.
std::optional<bool> TempTablesRun::condition(const std::vector<Token> &tokens, std::size_t from, std::size_t end) const
{
    // The length is checked before the tokens are indexed, and the three tokens behind OBJECT_ID
    // must be a bracket, one literal and a bracket.
    if (!isWord(tokens, from, "OBJECT_ID") || from + 3 >= end || tokens[from + 1].kind != Token::Kind::Open ||
        tokens[from + 2].kind != Token::Kind::Literal || tokens[from + 3].kind != Token::Kind::Close)
        return std::nullopt;
    const std::string name = tempName(tokens[from + 2].text);
    if (name.empty())
        return std::nullopt;
    const bool exists = m_tables.exists(m_connection, name);
    std::size_t i = from + 4;
    std::optional<bool> first;
    if (i + 1 < end && tokens[i].kind == Token::Kind::Other && (tokens[i].text == "<>" || tokens[i].text == ">") &&
        tokens[i + 1].text == "0") {
        first = exists;
        i += 2;
    } else if (isWord(tokens, i, "IS") && isWord(tokens, i + 1, "NOT") && isWord(tokens, i + 2, "NULL")) {
        first = exists;
        i += 3;
    } else if (isWord(tokens, i, "IS") && isWord(tokens, i + 1, "NULL")) {
        first = !exists;
        i += 2;
    }
    // Either no known comparison follows, which gives nullopt, or the comparison is the whole
    // condition.
    if (!first || i == end)
        return first;
    // A false test before AND is taken as false and a true one before OR as true, whatever
    // follows. In the other two pairings the rest would decide, so the result is unknown.
    if (isWord(tokens, i, "AND") && !*first)
        return false;
    if (isWord(tokens, i, "OR") && *first)
        return true;
    return std::nullopt;
}

} // namespace zuna::standin
