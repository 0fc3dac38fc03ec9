// A stand-in systemctl for tests: records its arguments and answers "show" from state files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zuna::test {

class SystemctlStandIn {
  public:
    // Writes the script into folder; units live in folder/units.
    explicit SystemctlStandIn(const std::filesystem::path &folder);

    std::string program() const { return m_script.string(); }
    std::string unitFolder() const { return m_units.string(); }
    // Every call's arguments, joined by single blanks, in order.
    std::vector<std::string> calls() const;
    void clearCalls() const;
    // ActiveState of a unit, and what a start or a stop turns it into.
    void setState(const std::string &unit, const std::string &state) const;
    void setAfterStart(const std::string &unit, const std::string &state) const;
    void setAfterStop(const std::string &unit, const std::string &state) const;
    std::string state(const std::string &unit) const;
    // The verb ("enable", "disable", ...) fails from now on.
    void failVerb(const std::string &verb) const;
    void setListUnits(const std::string &output) const;

  private:
    std::filesystem::path m_folder;
    std::filesystem::path m_script;
    std::filesystem::path m_units;
};

} // namespace zuna::test
