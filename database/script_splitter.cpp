// Splitting of SQL scripts into batches.
#include "database/script_splitter.h"

#include "foundation/text_util.h"

namespace zuna {

bool isGoLine(std::string_view line)
{
    return equalsNoCase(trimView(line), "GO");
}

std::string splitBatches(std::span<const std::string> lines, const BatchHandler &onBatch)
{
    static constexpr std::string_view kLineEnd = "\r\n";
    std::string batch;
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const std::string &line = lines[r];
        if (isGoLine(line)) {
            if (batch.empty())
                continue;
            onBatch(batch, r);
            batch.clear();
            continue;
        }
        if (line.empty())
            continue;
        batch.append(line);
        batch.append(kLineEnd);
    }
    return batch;
}

bool isBlankBatch(std::string_view batch)
{
    return trimView(batch).empty();
}

std::vector<std::string> splitScriptLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

} // namespace zuna
