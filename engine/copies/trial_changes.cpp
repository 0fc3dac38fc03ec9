// Gathering and describing the changes of a trial's reinstall.
#include "engine/copies/trial_changes.h"

#include "database/script_splitter.h"
#include "database/sql_helpers.h"
#include "database/sql_quote.h"
#include "foundation/context.h"
#include "foundation/text_util.h"
#include "foundation/unicode_case.h"

#include <algorithm>
#include <regex>

namespace zuna::trial {

namespace {

// Codes other than "1" and "2" all fall to "konec", so a new code needs its own branch here.
std::string scriptKindName(const std::string &kind)
{
    if (kind == "1")
        return "pred";
    if (kind == "2")
        return "po";
    return "konec";
}

// "dbo.[a]]b]" → "a]b": the last part of a multi-part name, unquoted, case folded.
std::string objectKey(std::string_view name)
{
    // Each dot outside brackets and quotes discards what was gathered, which leaves the last part.
    // Dots inside brackets or quotes are consumed by the inner loops and stay in the name.
    const std::string text = trim(name);
    std::string part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            part.clear();
        } else if (c == '[') {
            for (++i; i < text.size(); ++i) {
                // A closing bracket ends the part only when no second one follows. In "[a]]b]" the
                // first bracket after a is followed by another, so one is kept and the loop steps
                // over its twin; the one after b ends the name.
                if (text[i] == ']' && (i + 1 >= text.size() || text[i + 1] != ']'))
                    break;
                part += text[i];
                i += text[i] == ']' ? 1 : 0;
            }
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                part += text[i];
        } else {
            part += c;
        }
    }
    // Folding makes names that differ only in letter case compare as equal, so both sides of a
    // comparison must come through this function.
    return foldCase(part);
}

// A dropped table is logged as schema.[name]; the catalog read gives the name.
std::string tableKey(std::string_view name)
{
    const std::string text(name);
    const std::size_t open = text.find(".[");
    // The 3 stands for the two characters of ".[" and the closing bracket. For "dbo.[Abc]" open is
    // 3 and the size 9, so three characters from position 5 are taken: "Abc". Names in another
    // form are folded whole.
    if (open != std::string::npos && text.ends_with(']'))
        return foldCase(text.substr(open + 2, text.size() - open - 3));
    return foldCase(text);
}

// key must already come from objectKey; only the names in the list are converted here.
bool hasKey(const std::vector<ObjectChange> &objects, const std::string &key)
{
    return std::any_of(objects.begin(), objects.end(),
                       [&](const ObjectChange &object) { return objectKey(object.name) == key; });
}

// Compares by name alone, so an object dropped as one kind and created as another counts as
// present in both lists. The order of objects is kept, and so are duplicates.
std::vector<ObjectChange> without(const std::vector<ObjectChange> &objects, const std::vector<ObjectChange> &others)
{
    std::vector<ObjectChange> left;
    for (const ObjectChange &object : objects)
        if (!hasKey(others, objectKey(object.name)))
            left.push_back(object);
    return left;
}

// The word arrives as the script wrote it, because the pattern in createdObjects ignores case.
// FUNCTION is the one keyword of that pattern left for the last return.
std::string kindOf(std::string word)
{
    word = toUpper(word);
    if (word == "PROCEDURE" || word == "PROC")
        return "P";
    if (word == "VIEW")
        return "V";
    if (word == "TRIGGER")
        return "TR";
    if (word == "SYNONYM")
        return "SN";
    return "FN";
}

std::optional<std::int64_t> rowsOf(const std::optional<TableRows> &rows, const std::string &key)
{
    // Both a failed read and a table absent from the counts give nullopt, which is different from
    // a table known to have 0 rows.
    if (!rows)
        return std::nullopt;
    const auto found = rows->find(key);
    return found == rows->end() ? std::nullopt : std::optional(found->second);
}

// A question mark keeps an unknown count from being read as an empty table.
std::string rowsText(const std::optional<std::int64_t> &rows)
{
    return rows ? std::to_string(*rows) : "?";
}

std::string failedText(bool failed)
{
    return failed ? " (s chybou)" : "";
}

} // namespace

void TrialChanges::note(const ChangeNote &note)
{
    using Kind = ChangeNote::Kind;
    // The switch has no default, so a kind added to ChangeNote is dropped silently until it gets a
    // case here.
    switch (note.kind) {
    case Kind::TableAdded:
        // Row counts are not known while the reinstall reports its steps; applyRowCounts fills
        // them in afterwards.
        tablesAdded.push_back({note.name, std::nullopt, std::nullopt, note.failed});
        return;
    case Kind::TableDropped:
        tablesDropped.push_back({note.name, std::nullopt, std::nullopt, note.failed});
        return;
    case Kind::TableRebuilt:
        tablesRebuilt.push_back({note.name, std::nullopt, std::nullopt, note.failed});
        return;
    case Kind::ColumnAdded:
        columnsAdded.push_back({note.name, note.detail, note.failed});
        return;
    case Kind::ColumnChanged:
        columnsChanged.push_back({note.name, note.detail, note.failed});
        return;
    case Kind::ColumnDropped:
        columnsDropped.push_back({note.name, note.detail, note.failed});
        return;
    case Kind::ObjectDropped:
        // For objects, detail carries the kind and name the object's name, so the two are swapped
        // to fit ObjectChange, which starts with the kind.
        objectsDropped.push_back({note.detail, note.name, note.failed});
        return;
    case Kind::VersionScript:
        versionScripts.push_back({scriptKindName(note.detail), note.number, note.failed});
        return;
    }
}

std::vector<ObjectChange> TrialChanges::droppedNotCreated() const
{
    return without(objectsDropped, objectsCreated);
}

std::vector<ObjectChange> TrialChanges::newObjects() const
{
    return without(objectsCreated, objectsDropped);
}

// Reads the script texts, not the database, so an entry means that a script contains the create
// statement, not that it succeeded. A batch "CREATE PROC dbo.[a b](@p int)" yields kind "P" and
// name "dbo.[a b]". The pattern is static, so it is built once and reused by later calls.
std::vector<ObjectChange> createdObjects(const engine::InstallScripts &scripts)
{
    // Comments and blanks may come before the head; the name runs to a blank, "(" or the end.
    static const std::regex head(
        R"(^(?:\s|--[^\n]*\n|/\*[\s\S]*?\*/)*create\s+(?:or\s+alter\s+)?(procedure|proc|view|trigger|function|synonym)\s+((?:\[(?:[^\]]|\]\])*\]|"[^"]*"|[^\s(\[".]+)(?:\.(?:\[(?:[^\]]|\]\])*\]|"[^"]*"|[^\s(\[".]+))*))",
        std::regex::icase);
    std::vector<ObjectChange> created;
    const auto scan = [&](const std::string &script) {
        // One search per batch, so a batch adds at most one object; batches that do not match are
        // passed over.
        const auto batch = [&](std::string &text, std::size_t) {
            std::smatch m;
            if (std::regex_search(text, m, head))
                created.push_back({kindOf(m[1]), m[2], false});
        };
        // The splitter hands over batches through the callback and returns the remaining text,
        // which still has to be looked at as the last batch.
        const std::string rest = splitScriptText(script, batch);
        // A copy is needed because batch takes a string it may modify, while rest is const.
        std::string last = rest;
        if (!isBlankBatch(last))
            batch(last, 0);
    };
    // Pointers avoid copying the script texts. This order is also the order of the result, and so
    // of the new objects in the log.
    for (const std::string *script : {&scripts.synonyms, &scripts.views, &scripts.procedures, &scripts.triggers})
        scan(*script);
    return created;
}

std::string tableRowsStatement(const std::string &copy)
{
    // The statement runs on the master connection, so both catalog views are qualified with the
    // quoted name of the copy.
    const std::string db = quoteIdentifier(copy);
    // Index 0 is a heap and 1 a clustered index; a table has one or the other, so its rows are not
    // counted again for each further index. SUM joins the partitions. Grouping by name alone also
    // merges tables of the same name in different schemas.
    return "SELECT t.name AS Tabulka, SUM(p.rows) AS Radky FROM " + db + ".sys.tables AS t INNER JOIN " + db +
           ".sys.partitions AS p ON p.object_id = t.object_id AND p.index_id IN (0, 1) GROUP BY t.name";
}

std::optional<TableRows> readTableRows(Context &ctx, const std::string &copy)
{
    // ADC_master is dereferenced unchecked, so it must be set before this call.
    std::optional<DbResultSet> rows = _OpenSQL(ctx, *ctx.state.ADC_master, tableRowsStatement(copy));
    if (!rows)
        return std::nullopt;
    TableRows counts;
    for (rows->first(); !rows->eof(); rows->next())
        counts[foldCase(rows->asString("Tabulka"))] += rows->asInt("Radky");
    // Keys are folded and counts added up, so names differing only in case share one total.
    // Lookups have to use a folded key, as tableKey produces.
    return counts;
}

void applyRowCounts(TrialChanges &changes, const std::optional<TableRows> &before, const std::optional<TableRows> &after)
{
    // Pointers let the loop write into the caller's own lists. Call this after the changes have
    // been noted, since a table added later keeps empty counts.
    for (std::vector<TableChange> *tables : {&changes.tablesAdded, &changes.tablesDropped, &changes.tablesRebuilt})
        for (TableChange &table : *tables) {
            const std::string key = tableKey(table.name);
            table.rowsBefore = rowsOf(before, key);
            table.rowsAfter = rowsOf(after, key);
        }
}

std::vector<std::string> changeLogLines(const TrialChanges &changes)
{
    std::vector<std::string> lines;
    const std::string prefix = "Zkušební reinstalace: ";
    for (const TableChange &t : changes.tablesAdded)
        lines.push_back(prefix + "přidaná tabulka " + t.name + ", řádků po " + rowsText(t.rowsAfter) + failedText(t.failed));
    for (const TableChange &t : changes.tablesDropped)
        lines.push_back(prefix + "zrušená tabulka " + t.name + ", řádků před " + rowsText(t.rowsBefore) +
                        failedText(t.failed));
    for (const TableChange &t : changes.tablesRebuilt)
        lines.push_back(prefix + "přegenerovaná tabulka " + t.name + ", řádků před " + rowsText(t.rowsBefore) +
                        ", po " + rowsText(t.rowsAfter) + failedText(t.failed));
    // One helper serves the three column lists; only the Czech word for what happened differs.
    const auto columns = [&](const std::vector<ColumnChange> &list, const std::string &what) {
        for (const ColumnChange &c : list)
            lines.push_back(prefix + what + " sloupec " + c.column + " v tabulce " + c.table + failedText(c.failed));
    };
    columns(changes.columnsAdded, "přidaný");
    columns(changes.columnsChanged, "změněný");
    columns(changes.columnsDropped, "zrušený");
    // Objects that were dropped and created again are left out here and in the loop below, as an
    // ordinary reinstall of them is no lasting change.
    for (const ObjectChange &o : changes.droppedNotCreated())
        lines.push_back(prefix + "zrušený a znovu nevytvořený objekt " + o.kind + " " + o.name);
    for (const ObjectChange &o : changes.newObjects())
        lines.push_back(prefix + "nový objekt " + o.kind + " " + o.name);
    for (const VersionScriptRun &s : changes.versionScripts)
        lines.push_back(prefix + "skript verze " + s.kind + " " + std::to_string(s.number) + failedText(s.failed));
    return lines;
}

std::string changeCounts(const TrialChanges &changes)
{
    // Entries marked as failed are counted too. Objects are raw totals, unlike in changeLogLines:
    // five dropped, the same five created again and one new give "−5 +6" here, but a single object
    // line in the log.
    const auto n = [](const auto &list) { return std::to_string(list.size()); };
    return "tabulky: +" + n(changes.tablesAdded) + " −" + n(changes.tablesDropped) + ", přegenerováno " +
           n(changes.tablesRebuilt) + "; sloupce: +" + n(changes.columnsAdded) + " ~" + n(changes.columnsChanged) +
           " −" + n(changes.columnsDropped) + "; objekty: −" + n(changes.objectsDropped) + " +" +
           n(changes.objectsCreated) + "; skripty verzí: " + n(changes.versionScripts);
}

} // namespace zuna::trial
