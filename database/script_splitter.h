// Splitting of SQL scripts into batches at "GO" lines, as SQL Server tools write them.
#pragma once

#include "database/script_span.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuna {

// A line holding only "GO" (any case) with blanks or control characters around it.
bool isGoLine(std::string_view line);

// Receives a batch closed by a "GO" line and the index of that line. The batch may be
// moved from; what is left of it is cleared afterwards.
using BatchHandler = std::function<void(std::string &batch, std::size_t goLine)>;
// Receives where a batch closed by a "GO" line stands, and the index of that line.
using SpanHandler = std::function<void(ScriptSpan batch, std::size_t goLine)>;

// The splitter's rules, fed a line or a block of text at a time: every non-empty line
// joins the current batch followed by CR LF (empty lines are dropped); a "GO" line hands a
// non-empty batch to the handler. In text, CR LF, LF and CR each end a line, and a final
// line end adds no empty line. Only the batch being built and a line cut by a block end
// are kept.
class ScriptSplitter {
  public:
    explicit ScriptSplitter(BatchHandler onBatch) : m_onBatch(std::move(onBatch)) {}

    void pushLine(std::string_view line);
    void pushText(std::string_view block);
    // The text after the last "GO" line (possibly only blanks).
    std::string finish();

  private:
    void textLine(std::string_view line);

    BatchHandler m_onBatch;
    std::string m_batch;
    std::string m_partial;  // the start of a line that a block end cut
    bool m_afterCr = false; // the last block ended with CR: an LF next belongs to it
    std::size_t m_line = 0;
};

// Walks the lines once (the rules of ScriptSplitter). Returns the text after the last
// "GO" line (possibly only blanks).
std::string splitBatches(std::span<const std::string> lines, const BatchHandler &onBatch);

// The same over a text, and over a file read in blocks (the reason when it cannot be read).
std::string splitScriptText(std::string_view text, const BatchHandler &onBatch);
std::expected<std::string, std::string> splitScriptFile(const std::string &path, const BatchHandler &onBatch);

// The same rules without copying: where each batch stands (byte offsets into the text, or
// line indices into the list). Returns where the part after the last "GO" line stands.
ScriptSpan scanScriptText(std::string_view text, const SpanHandler &onBatch);
ScriptSpan scanScriptLines(std::span<const std::string> lines, const SpanHandler &onBatch);
// Appends a batch found by a scan to batch: each non-empty line followed by CR LF.
void appendBatchText(std::string_view text, ScriptSpan span, std::string &batch);
void appendBatchLines(std::span<const std::string> lines, ScriptSpan span, std::string &batch);

// True when the text holds nothing but blanks and control characters.
bool isBlankBatch(std::string_view batch);

// The lines of a text as a list control holds them: CR LF, LF and CR all end a line; a
// final line end adds no empty line.
std::vector<std::string> splitScriptLines(std::string_view text);
// Their number, without making them.
std::size_t countScriptLines(std::string_view text);

} // namespace zuna
