// The script a run walks, as a text or as a list of lines.
#include "database/script_source.h"

#include <algorithm>

namespace zuna {

// Gives a script held as one text and one held as a list of lines the same interface, leaving the
// splitting to free functions. Both classes only view the script, so it must outlive them. Span
// bounds are char offsets in the text but indexes in the list, so a span fits only the kind of
// source that scanned it.
std::size_t TextScript::lineCount() const
{
    return countScriptLines(m_text);
}

std::string TextScript::split(const BatchHandler &onBatch) const
{
    return splitScriptText(m_text, onBatch);
}

ScriptSpan TextScript::scan(const SpanHandler &onBatch) const
{
    return scanScriptText(m_text, onBatch);
}

void TextScript::text(ScriptSpan span, std::string &batch) const
{
    // The call below appends: without this a reused buffer would repeat the previous batch.
    batch.clear();
    appendBatchText(m_text, span, batch);
}

bool TextScript::holds(ScriptSpan span, std::string_view mark) const
{
    return m_text.substr(span.first, span.last - span.first).find(mark) != std::string_view::npos;
}

std::string LineListScript::split(const BatchHandler &onBatch) const
{
    return splitBatches(m_lines, onBatch);
}

ScriptSpan LineListScript::scan(const SpanHandler &onBatch) const
{
    return scanScriptLines(m_lines, onBatch);
}

void LineListScript::text(ScriptSpan span, std::string &batch) const
{
    batch.clear();
    appendBatchLines(m_lines, span, batch);
}

bool LineListScript::holds(ScriptSpan span, std::string_view mark) const
{
    const auto lines = m_lines.subspan(span.first, span.last - span.first);
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(mark) != std::string::npos; });
}

} // namespace zuna
