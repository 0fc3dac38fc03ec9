// setupzunaZ.json: what a trial reinstall took and found.
#include "engine/copies/trial_report.h"

#include "foundation/context.h"
#include "foundation/file_io.h"
#include "foundation/trace_log.h"
#include "foundation/utf8_path.h"

#include <nlohmann/json.hpp>

namespace zuna::trial {

namespace {

using Json = nlohmann::ordered_json;

// An empty text becomes JSON null, so the key stays in the report and a reader can tell a value
// that is not known from one that is there.
Json orNull(const std::string &text)
{
    return text.empty() ? Json() : Json(text);
}

// Only a missing number gives null; a count of 0 is written as 0, so an empty table is not taken
// for an uncounted one.
Json orNull(const std::optional<std::int64_t> &number)
{
    return number ? Json(*number) : Json();
}

Json tables(const std::vector<TableChange> &list)
{
    // Started as an array on purpose: a default Json is null, and an empty list would then be
    // written as null instead of [].
    Json items = Json::array();
    for (const TableChange &t : list)
        items.push_back({{"name", t.name}, {"rowsBefore", orNull(t.rowsBefore)}, {"rowsAfter", orNull(t.rowsAfter)},
                         {"failed", t.failed}});
    return items;
}

Json columns(const std::vector<ColumnChange> &list)
{
    Json items = Json::array();
    for (const ColumnChange &c : list)
        items.push_back({{"table", c.table}, {"column", c.column}, {"failed", c.failed}});
    return items;
}

// These entries carry no "failed" key; the list of dropped objects, which needs one, goes through
// droppedObjects.
Json objects(const std::vector<ObjectChange> &list)
{
    Json items = Json::array();
    for (const ObjectChange &o : list)
        items.push_back({{"kind", o.kind}, {"name", o.name}});
    return items;
}

Json droppedObjects(const std::vector<ObjectChange> &list)
{
    Json items = Json::array();
    for (const ObjectChange &o : list)
        items.push_back({{"kind", o.kind}, {"name", o.name}, {"failed", o.failed}});
    return items;
}

Json changesOf(const TrialChanges &changes)
{
    Json scripts = Json::array();
    for (const VersionScriptRun &s : changes.versionScripts)
        scripts.push_back({{"kind", s.kind}, {"number", s.number}, {"failed", s.failed}});
    // ordered_json keeps the order of insertion, so the order of these assignments is the order of
    // the keys in the file.
    Json json;
    json["tables"] = {{"added", tables(changes.tablesAdded)},
                      {"dropped", tables(changes.tablesDropped)},
                      {"rebuilt", tables(changes.tablesRebuilt)}};
    json["columns"] = {{"added", columns(changes.columnsAdded)},
                       {"changed", columns(changes.columnsChanged)},
                       {"dropped", columns(changes.columnsDropped)}};
    // The last two lists are worked out by calls on changes at this moment, so the notes and the
    // created objects must be complete before the report text is made.
    json["objects"] = {{"dropped", droppedObjects(changes.objectsDropped)},
                       {"created", objects(changes.objectsCreated)},
                       {"droppedNotCreated", objects(changes.droppedNotCreated())},
                       {"new", objects(changes.newObjects())}};
    json["versionScripts"] = scripts;
    return json;
}

} // namespace

std::string trialReportPath(const SetupState &state)
{
    return utf8String(utf8Path(state.FTemp) / "setupzunaZ.json");
}

// Builds the whole text in memory and writes nothing, so it can be called without touching the
// disk. Every key is set on every call; what is not known appears as null or as an empty list.
std::string trialReportText(const TrialReport &report)
{
    Json json;
    json["format"] = 1;
    json["trial"] = true;
    json["database"] = report.database;
    json["copy"] = report.copy;
    json["copyKept"] = report.kept;
    // The whole trial from start to clean-up, with backup and restore, while reinstallMs covers
    // only the copy's reinstall and the two row counts around it.
    json["expectedDurationMs"] = report.totalMs;
    json["reinstallMs"] = report.reinstallMs;
    json["outcome"] = outcomeText(report.outcome);
    json["versionBefore"] = orNull(report.versionBefore);
    json["versionAfter"] = orNull(report.versionAfter);
    json["errorCount"] = report.errorCount;
    json["firstError"] = orNull(report.firstError);
    json["firstErrorStatement"] = orNull(report.firstErrorStatement);
    json["firstErrorPhase"] = orNull(report.firstErrorPhase);
    json["statements"] = report.statements;
    Json phases = Json::array();
    for (const TrialPhase &phase : report.phases)
        phases.push_back({{"name", phase.name},
                          {"reinstallStep", phase.reinstallStep},
                          {"durationMs", phase.durationMs},
                          {"statements", phase.statements},
                          {"errors", phase.errors},
                          {"done", phase.done}});
    json["phases"] = phases;
    json["changes"] = changesOf(report.changes);
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void writeTrialReport(Context &ctx, const TrialReport &report)
{
    const std::string path = trialReportPath(ctx.state);
    // A failed write ends in the log only: the caller gets no sign of it, and the result of the
    // trial stays the same.
    if (const auto written = replaceFileContent(path, trialReportText(report)); !written)
        _log(ctx, "Zprávu zkušební reinstalace " + path + " nelze zapsat: " + written.error(), "0");
}

} // namespace zuna::trial
