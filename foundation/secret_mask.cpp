// Password masking.
#include "foundation/secret_mask.h"

#include "foundation/text_util.h"

namespace zuna {

namespace {

bool isKeyStart(std::string_view text, std::size_t pos)
{
    if (pos == 0)
        return true;
    const char before = text[pos - 1];
    return before == ';' || before == ' ' || before == '"' || before == '\t';
}

// End of a connection-string value starting at pos (braced values end at a single '}').
std::size_t valueEnd(std::string_view text, std::size_t pos)
{
    if (pos < text.size() && text[pos] == '{') {
        for (std::size_t i = pos + 1; i < text.size(); ++i) {
            if (text[i] != '}')
                continue;
            if (i + 1 < text.size() && text[i + 1] == '}') {
                ++i;
                continue;
            }
            return i + 1;
        }
        return text.size();
    }
    const std::size_t semi = text.find(';', pos);
    return semi == std::string_view::npos ? text.size() : semi;
}

std::string maskKeyValues(std::string_view text)
{
    static constexpr std::string_view kKeys[] = {"password=", "pwd="};
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t best = std::string_view::npos;
        std::size_t keyLen = 0;
        for (std::string_view key : kKeys) {
            std::size_t at = findNoCase(text, key, pos);
            while (at != std::string_view::npos && !isKeyStart(text, at))
                at = findNoCase(text, key, at + 1);
            if (at < best) {
                best = at;
                keyLen = key.size();
            }
        }
        if (best == std::string_view::npos)
            break;
        const std::size_t valueStart = best + keyLen;
        out.append(text.substr(pos, valueStart - pos));
        out.append(kMaskedSecret);
        pos = valueEnd(text, valueStart);
    }
    out.append(text.substr(pos));
    return out;
}

std::string maskOccurrences(std::string_view text, std::string_view secret)
{
    if (secret.empty())
        return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (std::size_t at = text.find(secret); at != std::string_view::npos; at = text.find(secret, pos)) {
        out.append(text.substr(pos, at - pos));
        out.append(kMaskedSecret);
        pos = at + secret.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace

std::string maskSecrets(std::string_view text, std::string_view password)
{
    return maskOccurrences(maskKeyValues(text), password);
}

} // namespace zuna
