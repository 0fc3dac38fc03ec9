// The subject of the report mail and its header form.
#pragma once

#include <string>
#include <string_view>

namespace zuna::reporting {

// Whether the local address lies in the in-house network: it contains the prefix; the mail
// asks for the prefix followed by ".", the REST host choice for the prefix alone.
bool inHouseAddress(std::string_view localIp, std::string_view prefix, bool withDot);

struct SubjectPieces {
    bool inHouse = false;
    bool error = false;
    std::string licence;  // "CISLIC NAZEV" of the database, empty when unknown
    std::string database;
    std::string server;
    std::string version;
    std::string localIp;
};

// The nine pieces in their order; CR and LF are removed from every piece, so no server or
// database name can add a header.
std::string reportSubject(const SubjectPieces &pieces);

std::string withoutLineBreaks(std::string_view text);

// Invalid UTF-8 sequences replaced by U+FFFD, so the text is what charset=UTF-8 promises.
std::string repairedUtf8(std::string_view text);

// Header text: printable ASCII as it stands; anything else as RFC 2047 "B" encoded words
// of UTF-8 (whole characters, at most 75 characters a word), folded between words.
std::string encodedHeaderText(std::string_view utf8);

} // namespace zuna::reporting
