// A change a reinstall makes to the database's schema, told beside its log line to whoever
// watches the run (the trial's report); a normal reinstall does nothing with it.
#pragma once

#include <cstdint>
#include <string>

namespace zuna {

struct ChangeNote {
    enum class Kind {
        TableAdded,
        TableDropped,
        TableRebuilt,
        ColumnAdded,
        ColumnChanged,
        ColumnDropped,
        ObjectDropped,
        VersionScript,
    };
    Kind kind = Kind::TableAdded;
    std::string name;   // the table, or the object
    std::string detail; // the column; the object's kind (P, V, FN, IF, TR); the script kind (1, 2, 3)
    std::int64_t number = 0; // the version of a version script
    bool failed = false;     // a rebuild or a version script that did not succeed
};

} // namespace zuna
