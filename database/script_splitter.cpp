// Splitting of SQL scripts into batches.
#include "database/script_splitter.h"

#include "foundation/file_io.h"
#include "foundation/text_util.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace zuna {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kBlockSize = 1024 * 1024;

const char *findByte(const char *from, const char *end, char c)
{
    return static_cast<const char *>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
}

// Finds line ends in one block. The next LF and the next CR found are kept until passed,
// so each byte is searched at most once for each: text with LF ends is not searched for CR
// at every line, nor text with lone CRs for the same LF.
class LineEnds {
  public:
    explicit LineEnds(const char *end) : m_end(end) {}

    // The first CR or LF at or after from; nullptr when none follows.
    const char *next(const char *from)
    {
        nextOf(from, '\n', m_lf);
        nextOf(from, '\r', m_cr);
        if (m_cr.at && (!m_lf.at || m_cr.at < m_lf.at))
            return m_cr.at;
        return m_lf.at;
    }

  private:
    struct Found {
        const char *at = nullptr;
        bool searched = false;
    };

    void nextOf(const char *from, char c, Found &found)
    {
        if (found.searched && (!found.at || found.at >= from))
            return;
        found.at = findByte(from, m_end, c);
        found.searched = true;
    }

    const char *m_end;
    Found m_lf;
    Found m_cr;
};

// Calls onLine(line, start, next) for each line of text: start is the line's offset, next
// the offset after its line end.
template <typename OnLine>
void forEachLine(std::string_view text, OnLine onLine)
{
    const char *begin = text.data();
    const char *pos = begin;
    const char *end = pos + text.size();
    LineEnds ends(end);
    while (pos != end) {
        const char *stop = ends.next(pos);
        const char *lineEnd = stop ? stop : end;
        const char *next = stop ? stop + 1 : end;
        if (stop && *stop == '\r' && next != end && *next == '\n')
            ++next;
        onLine(std::string_view(pos, static_cast<std::size_t>(lineEnd - pos)), static_cast<std::size_t>(pos - begin),
               static_cast<std::size_t>(next - begin));
        pos = next;
    }
}

// Follows the lines of a script: where the current batch began and whether it has a line.
class SpanScan {
  public:
    explicit SpanScan(const SpanHandler &onBatch) : m_onBatch(onBatch) {}

    // A line at start whose successor begins at next.
    void line(std::string_view line, std::size_t start, std::size_t next)
    {
        if (isGoLine(line)) {
            if (m_hasLine)
                m_onBatch(ScriptSpan{m_first, start}, m_index);
            m_first = next;
            m_hasLine = false;
        } else if (!line.empty()) {
            m_hasLine = true;
        }
        ++m_index;
    }
    ScriptSpan rest(std::size_t end) const { return ScriptSpan{m_first, end}; }

  private:
    const SpanHandler &m_onBatch;
    std::size_t m_first = 0;
    std::size_t m_index = 0;
    bool m_hasLine = false;
};

void appendLine(std::string_view line, std::string &batch)
{
    if (line.empty())
        return;
    batch.append(line);
    batch.append(kLineEnd);
}

} // namespace

bool isGoLine(std::string_view line)
{
    return equalsNoCase(trimView(line), "GO");
}

void ScriptSplitter::pushLine(std::string_view line)
{
    if (isGoLine(line)) {
        if (!m_batch.empty()) {
            m_onBatch(m_batch, m_line);
            m_batch.clear();
        }
    } else {
        appendLine(line, m_batch);
    }
    ++m_line;
}

void ScriptSplitter::textLine(std::string_view line)
{
    if (m_partial.empty()) {
        pushLine(line);
        return;
    }
    m_partial.append(line);
    pushLine(m_partial);
    m_partial.clear();
}

void ScriptSplitter::pushText(std::string_view block)
{
    const char *pos = block.data();
    const char *end = pos + block.size();
    if (m_afterCr && pos != end) {
        m_afterCr = false;
        if (*pos == '\n')
            ++pos;
    }
    LineEnds ends(end);
    while (pos != end) {
        const char *stop = ends.next(pos);
        if (!stop) {
            m_partial.append(pos, end);
            return;
        }
        textLine(std::string_view(pos, static_cast<std::size_t>(stop - pos)));
        pos = stop + 1;
        if (*stop == '\r') {
            if (pos == end)
                m_afterCr = true;
            else if (*pos == '\n')
                ++pos;
        }
    }
}

std::string ScriptSplitter::finish()
{
    if (!m_partial.empty()) {
        pushLine(m_partial);
        m_partial.clear();
    }
    m_afterCr = false;
    return std::move(m_batch);
}

ScriptSpan scanScriptText(std::string_view text, const SpanHandler &onBatch)
{
    SpanScan scan(onBatch);
    forEachLine(text, [&](std::string_view line, std::size_t start, std::size_t next) { scan.line(line, start, next); });
    return scan.rest(text.size());
}

ScriptSpan scanScriptLines(std::span<const std::string> lines, const SpanHandler &onBatch)
{
    SpanScan scan(onBatch);
    for (std::size_t i = 0; i < lines.size(); ++i)
        scan.line(lines[i], i, i + 1);
    return scan.rest(lines.size());
}

void appendBatchText(std::string_view text, ScriptSpan span, std::string &batch)
{
    forEachLine(text.substr(span.first, span.last - span.first),
                [&](std::string_view line, std::size_t, std::size_t) { appendLine(line, batch); });
}

void appendBatchLines(std::span<const std::string> lines, ScriptSpan span, std::string &batch)
{
    for (std::size_t i = span.first; i < span.last; ++i)
        appendLine(lines[i], batch);
}

// The copying walks build each batch as they pass its lines: one pass over the text.
std::string splitBatches(std::span<const std::string> lines, const BatchHandler &onBatch)
{
    ScriptSplitter splitter(onBatch);
    for (const std::string &line : lines)
        splitter.pushLine(line);
    return splitter.finish();
}

std::string splitScriptText(std::string_view text, const BatchHandler &onBatch)
{
    ScriptSplitter splitter(onBatch);
    splitter.pushText(text);
    return splitter.finish();
}

std::expected<std::string, std::string> splitScriptFile(const std::string &path, const BatchHandler &onBatch)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(openFile(path, "rb"), &std::fclose);
    if (!in)
        return std::unexpected(path + ": " + std::strerror(errno));
    ScriptSplitter splitter(onBatch);
    const auto block = std::make_unique<char[]>(kBlockSize);
    for (std::size_t n; (n = std::fread(block.get(), 1, kBlockSize, in.get())) > 0;)
        splitter.pushText(std::string_view(block.get(), n));
    if (std::ferror(in.get()))
        return std::unexpected(path + ": " + std::strerror(errno));
    return splitter.finish();
}

bool isBlankBatch(std::string_view batch)
{
    return trimView(batch).empty();
}

std::vector<std::string> splitScriptLines(std::string_view text)
{
    std::vector<std::string> lines;
    forEachLine(text, [&](std::string_view line, std::size_t, std::size_t) { lines.emplace_back(line); });
    return lines;
}

std::size_t countScriptLines(std::string_view text)
{
    std::size_t count = 0;
    forEachLine(text, [&](std::string_view, std::size_t, std::size_t) { ++count; });
    return count;
}

} // namespace zuna
