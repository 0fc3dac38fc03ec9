// The version text of the reinstall package.
#include "engine/launch/version_text.h"

#include "foundation/setup_state.h"
#include "foundation/text_util.h"

#include <algorithm>

namespace zuna {

namespace {

// "yyyymmddhhnn" as "dd.mm.yyyy hh:nn".
std::string stampAsDate(std::string_view stamp)
{
    return std::string(stamp.substr(6, 2)) + "." + std::string(stamp.substr(4, 2)) + "." +
           std::string(stamp.substr(0, 4)) + " " + std::string(stamp.substr(8, 2)) + ":" +
           std::string(stamp.substr(10, 2));
}

} // namespace

// Uses the first line that holds "v:" and ignores later ones; anything in front of "v:" on that
// line is dropped.
std::string versionTextFromFile(const std::vector<std::string> &lines, std::string_view databazeInstal)
{
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string &text) { return text.find("v:") != std::string::npos; });
    if (line == lines.end())
        return {};
    const std::string_view text = *line;
    const std::size_t start = text.find("v:");
    // For "v:2026.10.1 ; 202610260954" the start is 0 and the semicolon is at 12, so 11 characters
    // are taken: "v:2026.10.1".
    const std::size_t semicolon = text.find(';', start);
    // The version ends one character before the ";" (the blank before it).
    const std::string_view version = semicolon == std::string_view::npos
                                         ? trimView(text.substr(start))
                                         : text.substr(start, semicolon > start ? semicolon - start - 1 : 0);
    // The stamp is searched for with the blank after the semicolon. In the same example it begins
    // at 14; a ";" directly followed by digits gives no stamp.
    const std::size_t stampAt = text.find("; ", start);
    const std::string_view stamp =
        stampAt == std::string_view::npos ? std::string_view() : text.substr(stampAt + 2, 12);
    const std::string suffix = toUpper(databazeInstal).find("SEMINAR") != std::string::npos ? " S" : " V";
    // substr may return fewer than twelve characters. They must be caught here, because
    // stampAsDate cuts at fixed positions and substr throws when a start lies beyond the end.
    if (stamp.size() < 12) // no stamp to show
        return std::string(version) + suffix;
    return std::string(version) + " " + stampAsDate(stamp) + suffix;
}

std::string versionText(const SetupState &state, std::string_view novaVerze, std::string_view databazeInstal)
{
    // novaVerze goes in as it is: with the stamp "202610260954" the text is "202610260954 ze dne
    // 26.10.2026 09:54". With FZunaStart this form is used even when FVerzeInstal is empty.
    if (state.FZunaStart || !state.FVerzeInstal.empty())
        return std::string(novaVerze) + " ze dne " + state.FVerzeInstal;
    return versionTextFromFile(state.FStringVerze, databazeInstal);
}

} // namespace zuna
