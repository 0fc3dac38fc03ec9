// What the copy's reinstall changed, gathered from the engine's change notes, the deployment's
// scripts and a row count of the copy's tables before and after.
#pragma once

#include "engine/objects/deployment.h"
#include "foundation/change_note.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::trial {

struct TableChange {
    std::string name;
    std::optional<std::int64_t> rowsBefore, rowsAfter; // nullopt: not on the copy then, or not read
    bool failed = false;
};

struct ColumnChange {
    std::string table, column;
    bool failed = false;
};

struct ObjectChange {
    std::string kind; // P, V, FN, IF, TR, SN as sys.objects types them; FN for any created function
    std::string name;
    bool failed = false;
};

struct VersionScriptRun {
    std::string kind; // "pred", "po", "konec"
    std::int64_t number = 0;
    bool failed = false;
};

struct TrialChanges {
    std::vector<TableChange> tablesAdded, tablesDropped, tablesRebuilt;
    std::vector<ColumnChange> columnsAdded, columnsChanged, columnsDropped;
    std::vector<ObjectChange> objectsDropped, objectsCreated;
    std::vector<VersionScriptRun> versionScripts;

    void note(const ChangeNote &note);
    // Dropped and not created again; created and not dropped before (names without schema
    // or brackets, compared without regard to case).
    std::vector<ObjectChange> droppedNotCreated() const;
    std::vector<ObjectChange> newObjects() const;
};

// The objects the deployment's scripts create: the CREATE head of each batch.
std::vector<ObjectChange> createdObjects(const engine::InstallScripts &scripts);

// Rows of each table of a database, by case-folded name.
using TableRows = std::map<std::string, std::int64_t>;
// One catalog read of the copy's tables and their rows (heap or clustered index), naming
// only the copy.
std::string tableRowsStatement(const std::string &copy);
// Read on the master connection; nullopt when the read failed (reported).
std::optional<TableRows> readTableRows(Context &ctx, const std::string &copy);
// Puts the counts on the table changes; a dropped table's "schema.[name]" is found by its name.
void applyRowCounts(TrialChanges &changes, const std::optional<TableRows> &before, const std::optional<TableRows> &after);

// One line per change, for the log.
std::vector<std::string> changeLogLines(const TrialChanges &changes);
// "tabulky: +1 −0, přegenerováno 1; sloupce: +2 ~1 −0; objekty: −3 +3; skripty verzí: 3"
std::string changeCounts(const TrialChanges &changes);

} // namespace zuna::trial
