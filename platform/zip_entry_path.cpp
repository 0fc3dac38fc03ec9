// Stored names of zip entries, checked before anything is written.
#include "platform/zip_entry_path.h"

#include <cctype>

namespace zuna {

namespace {

// "C:" at the start of a step: a drive on Windows, whatever follows.
bool hasDrivePrefix(std::string_view step)
{
    return step.size() >= 2 && step[1] == ':' && std::isalpha(static_cast<unsigned char>(step[0]));
}

// Windows drops trailing dots and blanks from a name, so ".. " could mean "..": a step of
// nothing else is never a real name.
bool onlyDotsAndBlanks(std::string_view step)
{
    return step.find_first_not_of(". ") == std::string_view::npos;
}

} // namespace

std::expected<std::vector<std::string>, EntryRefusal> entryComponents(std::string_view storedName)
{
    std::string name(storedName);
    for (char &c : name)
        if (c == '\\')
            c = '/';
    if (!name.empty() && name.front() == '/')
        return std::unexpected(EntryRefusal::AbsolutePath);
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string_view step = std::string_view(name).substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".")
            continue;
        if (onlyDotsAndBlanks(step))
            return std::unexpected(EntryRefusal::LeavesDestination);
        if (hasDrivePrefix(step))
            return std::unexpected(EntryRefusal::AbsolutePath);
        steps.emplace_back(step);
    }
    return steps;
}

bool isLinkEntry(unsigned char madeBySystem, unsigned int externalAttributes)
{
    constexpr unsigned char kUnix = 3; // ZIP_OPSYS_UNIX
    constexpr unsigned int kTypeMask = 0170000;
    constexpr unsigned int kLinkType = 0120000;
    return madeBySystem == kUnix && ((externalAttributes >> 16) & kTypeMask) == kLinkType;
}

std::string refusalText(EntryRefusal refusal)
{
    switch (refusal) {
    case EntryRefusal::AbsolutePath:
        return "absolutní cesta";
    case EntryRefusal::LeavesDestination:
        return "cesta mimo cílovou složku";
    case EntryRefusal::Link:
        return "symbolický odkaz";
    }
    return {};
}

} // namespace zuna
