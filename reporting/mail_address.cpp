// Splitting the recipient list and reducing items to bare addresses.
#include "reporting/mail_address.h"

#include "foundation/text_util.h"

namespace zuna::reporting {

namespace {

// Turns a configured address text into bare addresses in two steps: splitAddressList cuts a list
// at its commas, and bareAddress strips the display name or comment from one item. usableAddress
// then checks the result byte by byte, so a blank, a control character or a leftover delimiter
// yields an empty string. Nothing here reports an error; the caller has to test for empty.
bool usableAddress(std::string_view address)
{
    if (address.empty())
        return false;
    for (const char c : address) {
        // Where char is signed, bytes above 0x7F would be negative and be refused as control
        // characters without the cast.
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F || c == '<' || c == '>' || c == '"' || c == ',' || c == '(' || c == ')')
            return false;
    }
    return true;
}

// The position of the last '<' outside double quotes, or npos.
std::size_t angleStart(std::string_view item)
{
    std::size_t found = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < item.size(); ++i) {
        if (item[i] == '"')
            quoted = !quoted;
        else if (item[i] == '<' && !quoted)
            found = i;
    }
    return found;
}

} // namespace

std::vector<std::string> splitAddressList(std::string_view list)
{
    std::vector<std::string> items;
    std::string current;
    bool quoted = false;
    auto flush = [&] {
        std::string item = trim(current);
        if (!item.empty())
            items.push_back(std::move(item));
        current.clear();
    };
    for (const char c : list) {
        // The quote stays in the item, so angleStart can still see it later; "Ops, night" <a@b>,
        // c@d gives two items.
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            flush();
            continue;
        }
        current += c;
    }
    flush();
    return items;
}

std::string bareAddress(std::string_view item)
{
    std::string_view address = trimView(item);
    if (const std::size_t open = angleStart(address); open != std::string_view::npos) {
        // For Ops <a@b> open is 4 and close is 8, so three characters from position 5 remain;
        // without a closing bracket the item is refused.
        const std::size_t close = address.find('>', open);
        if (close == std::string_view::npos)
            return {};
        address = trimView(address.substr(open + 1, close - open - 1));
    } else if (const std::size_t comment = address.find('('); comment != std::string_view::npos) {
        address = trimView(address.substr(0, comment));
    }
    return usableAddress(address) ? std::string(address) : std::string();
}

} // namespace zuna::reporting
