// The stand-in systemctl: a shell script with its state in files beside it.
#include "tests/services/systemctl_standin.h"

#include "tests/support/temp_dir.h"

#include <sstream>

namespace zuna::test {

namespace {

constexpr const char *kScript = R"SH(#!/bin/bash
dir="$(dirname "$0")"
printf '%s\n' "$*" >> "$dir/calls.log"
args=()
for a in "$@"; do
  case "$a" in --no-ask-password|--no-pager|--no-block) ;; *) args+=("$a") ;; esac
done
verb="${args[0]}"
[ -e "$dir/fail-$verb" ] && { echo "Failed to $verb: Access denied" >&2; exit 1; }
state() { if [ -e "$dir/state/$1" ]; then cat "$dir/state/$1"; else echo inactive; fi; }
case "$verb" in
  show)
    unit="${args[-1]}"
    props=()
    for ((i = 1; i < ${#args[@]} - 1; i++)); do [ "${args[$i]}" = -p ] || props+=("${args[$i]}"); done
    for p in "${props[@]}"; do
      case "$p" in
        LoadState) if [ -e "$dir/units/$unit" ]; then echo LoadState=loaded; else echo LoadState=not-found; fi ;;
        ActiveState) echo "ActiveState=$(state "$unit")" ;;
        TimeoutStartUSec) echo "TimeoutStartUSec=1min 30s" ;;
        TimeoutStopUSec) echo "TimeoutStopUSec=5s" ;;
        ExecStart)
          line=$(grep '^ExecStart=' "$dir/units/$unit" 2>/dev/null | sed 's/^ExecStart="//; s/"$//; s/%%/%/g')
          if [ -n "$line" ]; then echo "ExecStart={ path=$line ; argv[]=$line ; ignore_errors=no ; start_time=[n/a] ; stop_time=[n/a] ; pid=0 ; code=(null) ; status=0/0 }"; else echo "ExecStart="; fi ;;
      esac
    done ;;
  start) unit="${args[1]}"; cp "$dir/state/$unit.onstart" "$dir/state/$unit" 2>/dev/null || echo active > "$dir/state/$unit" ;;
  stop) unit="${args[1]}"; cp "$dir/state/$unit.onstop" "$dir/state/$unit" 2>/dev/null || echo inactive > "$dir/state/$unit" ;;
  list-units) cat "$dir/list-units.txt" 2>/dev/null ;;
  daemon-reload|enable|disable) ;;
  *) echo "Unknown command verb $verb." >&2; exit 1 ;;
esac
exit 0
)SH";

} // namespace

SystemctlStandIn::SystemctlStandIn(const std::filesystem::path &folder)
    : m_folder(folder), m_script(folder / "systemctl"), m_units(folder / "units")
{
    // Also creates the folder itself, which the script file below needs. The state folder has to
    // exist too, because the script redirects into it without creating it.
    std::filesystem::create_directories(m_units);
    std::filesystem::create_directories(folder / "state");
    writeFile(m_script, kScript);
    // The script is started by its path, so it needs the execute bit.
    std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
}

// The script appends one line per call, so the lines stand in the order of the calls.
std::vector<std::string> SystemctlStandIn::calls() const
{
    std::vector<std::string> lines;
    std::istringstream in(readFile(m_folder / "calls.log"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void SystemctlStandIn::clearCalls() const
{
    // Removing a file that does not exist is no error, and the script creates the log again at its
    // next call.
    std::filesystem::remove(m_folder / "calls.log");
}

void SystemctlStandIn::setState(const std::string &unit, const std::string &state) const
{
    writeFile(m_folder / "state" / unit, state + "\n");
}

// The script copies this file and does not use it up, so it holds for every later start. With
// "activating" the unit never becomes active, which plays a start that hangs.
void SystemctlStandIn::setAfterStart(const std::string &unit, const std::string &state) const
{
    writeFile(m_folder / "state" / (unit + ".onstart"), state + "\n");
}

void SystemctlStandIn::setAfterStop(const std::string &unit, const std::string &state) const
{
    writeFile(m_folder / "state" / (unit + ".onstop"), state + "\n");
}

// Reads the file directly, so the question leaves no line in the call log. No text gives
// "inactive", the script's own answer for a unit without a state file.
std::string SystemctlStandIn::state(const std::string &unit) const
{
    std::string text = readFile(m_folder / "state" / unit);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.empty() ? "inactive" : text;
}

// The script looks only at whether the file exists, so it can stay empty. The verb works again
// once the file is removed.
void SystemctlStandIn::failVerb(const std::string &verb) const
{
    writeFile(m_folder / ("fail-" + verb), "");
}

// The script prints this text whatever filter options it gets, so lines that do not belong have to
// be sorted out by the caller.
void SystemctlStandIn::setListUnits(const std::string &output) const
{
    writeFile(m_folder / "list-units.txt", output);
}

} // namespace zuna::test
