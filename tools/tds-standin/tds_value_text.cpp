// Fixture value texts to exact values: whole numbers, scaled decimals, dates, GUIDs, code page 1250.
#include "tools/tds-standin/tds_value_text.h"

#include "foundation/text_util.h"

#include <charconv>
#include <cstdio>
#include <iconv.h>
#include <utility>

namespace zuna::standin {

std::optional<std::int64_t> wholeValue(std::string_view text)
{
    text = trimView(text);
    // from_chars accepts a minus sign but no plus sign, so the plus is removed first.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Works on digits alone, so no binary rounding creeps in: "12.5" at scale 4 joins "12", "5" and
// "000" to 125000.
std::optional<Scaled> scaledValue(std::string_view text, int scale)
{
    text = trimView(text);
    Scaled value;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        value.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Only zeros may be dropped beyond the scale: at scale 2 "1.2300" passes as 1.23, but "1.234"
    // is refused.
    while (static_cast<int>(fraction.size()) > scale && fraction.back() == '0')
        fraction.remove_suffix(1);
    if (whole.empty() || static_cast<int>(fraction.size()) > scale)
        return std::nullopt;
    // The check above ensures that the fraction is no longer than the scale, so the padding count
    // is not negative.
    std::string digits = std::string(whole) + std::string(fraction) + std::string(scale - fraction.size(), '0');
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value.magnitude = value.magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The formula gives the days before a month counted from March: for April (153 * 1 + 2) / 5 =
    // 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A block of 400 years has 146097 days. For 0001-01-01 the sum is 306 - 719468 + 719162 = 0,
    // the day the count starts from.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 719162; // days since 1970 + 0001→1970
}

std::optional<Moment> momentValue(std::string_view text)
{
    text = trimView(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char fraction[8] = {};
    const std::string copy(text);
    const int fields = std::sscanf(copy.c_str(), "%4d-%2d-%2d%*[ T]%2d:%2d:%2d.%7[0-9]", &y, &mo, &d, &h, &mi, &s, fraction);
    // A date alone fills three fields, a time with seconds six and a fraction seven; a time
    // without seconds stops at five and is refused.
    if (fields != 3 && fields != 6 && fields != 7)
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    std::int64_t ticks = ((static_cast<std::int64_t>(h) * 60 + mi) * 60 + s) * 10'000'000;
    std::string digits(fraction);
    // Padding on the right makes the digits units of 100 ns: ".5" becomes 5000000, half a second,
    // and no fraction becomes 0.
    digits.resize(7, '0');
    ticks += std::stoll(digits);
    return Moment{daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)), ticks};
}

std::optional<std::string> guidBytes(std::string_view text)
{
    text = trimView(text);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    std::string hex;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A dash must stand at these four places and nowhere else.
        if (dash != (text[i] == '-'))
            return std::nullopt;
        if (!dash)
            hex += text[i];
    }
    if (hex.size() != 32)
        return std::nullopt;
    std::string bytes(16, '\0');
    for (std::size_t i = 0; i < 16; ++i) {
        unsigned v = 0;
        if (std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v, 16).ec != std::errc())
            return std::nullopt;
        bytes[i] = static_cast<char>(v);
    }
    // The first three fields of a GUID travel low byte first, so 00112233-4455-6677 starts as 33
    // 22 11 00 55 44 77 66; the last eight bytes keep their order.
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
    return bytes;
}

std::optional<std::string> codePageBytes(std::string_view utf8)
{
    iconv_t cd = iconv_open("CP1250", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string in(utf8);
    // Code page 1250 uses one byte for each character, so the result is no longer than the UTF-8
    // input.
    std::string out(in.size() + 1, '\0');
    char *inPtr = in.data();
    char *outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Closed before the result is checked, so that a failed conversion releases the descriptor
    // too.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace zuna::standin
