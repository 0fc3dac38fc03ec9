// Wildcard matching of file names.
#include "platform/file_mask.h"

#include "foundation/text_util.h"

#include <string>

namespace zuna {

namespace {

// Iterative matching with one back-tracking point: linear in practice, no recursion.
bool wildcardMatch(std::string_view name, std::string_view mask)
{
    std::size_t n = 0;
    std::size_t m = 0;
    std::size_t starMask = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++n;
            ++m;
            continue;
        }
        if (m < mask.size() && mask[m] == '*') {
            // The star is first tried as an empty run; its place and the current name position are
            // kept for a retry.
            starMask = m++;
            starName = n;
            continue;
        }
        if (starMask == std::string_view::npos)
            return false;
        // The last star takes one more character and matching restarts behind it. Name "abcbd"
        // with mask "a*bd": "b" fits, "d" fails on "c", the star grows to "bc", then "bd" fits.
        m = starMask + 1;
        n = ++starName;
    }
    // Stars left over stand for an empty run, so "abc*" matches "abc".
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace

bool matchesFileMask(std::string_view name, std::string_view mask)
{
    const std::string lowerName = toLower(name);
    const std::string lowerMask = toLower(mask);
    if (wildcardMatch(lowerName, lowerMask))
        return true;
    const std::string_view view = lowerMask;
    // "readme" has no dot and fails "*.*", but passes the shortened mask "*".
    return view.ends_with(".*") && wildcardMatch(lowerName, view.substr(0, view.size() - 2));
}

} // namespace zuna
