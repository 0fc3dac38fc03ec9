// The production database in a trial's batches.
#include "tests/support/trial_batches.h"

#include <algorithm>
#include <regex>

namespace zuna::test {

namespace {

// Checks that a trial run names the production database only where it may. The first batch
// starting with BACKUP DATABASE divides the list: it must have the exact expected text, earlier
// batches may name production only in object checks, and later ones not at all. Names are escaped
// before they go into a pattern, so a dot or bracket in them matches literally.
std::string regexQuoted(const std::string &text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

} // namespace

std::vector<std::string> productionNamedByTheTrial(const std::vector<std::string> &batches,
                                                   const std::string &database, const std::string &copy,
                                                   const std::string &dataFolder)
{
    std::vector<std::string> faults;
    const auto backup = std::find_if(batches.begin(), batches.end(),
                                     [](const std::string &sql) { return sql.starts_with("BACKUP DATABASE"); });
    // Without a backup there is no before and after to judge, so this is the sole fault reported.
    if (backup == batches.end())
        return {"no backup"};
    const std::string expected = "BACKUP DATABASE [" + database + "] TO DISK = N'" + dataFolder + copy +
                                 ".bak' WITH COPY_ONLY, INIT";
    if (*backup != expected)
        faults.push_back("backup: " + *backup);
    // The copy's own name holds the database's; the MOVE names the backup's logical files,
    // which carry it too, and puts them under the copy's names.
    const std::regex production(regexQuoted(database) + "(?!" + regexQuoted(copy.substr(database.size())) + ")",
                                std::regex::icase);
    // The copy's name must start with the database's. For Shop and Shop_Trial the pattern above is
    // Shop(?!_Trial), which finds [Shop] but passes over [Shop_Trial].
    const std::regex moves("MOVE N'[^']*' TO N'" + regexQuoted(dataFolder + copy) + "_[^']*'");
    for (auto it = backup + 1; it != batches.end(); ++it)
        if (std::regex_search(std::regex_replace(*it, moves, ""), production))
            faults.push_back("after the backup: " + *it);
    const std::regex objectCheck(R"(^\s*(SELECT|IF) OBJECT_ID\()", std::regex::icase);
    for (auto it = batches.begin(); it != backup; ++it)
        if (std::regex_search(*it, production) && !std::regex_search(*it, objectCheck))
            faults.push_back("before the backup: " + *it);
    return faults;
}

} // namespace zuna::test
