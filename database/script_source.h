// The script a run walks, as a text or as a list of lines: where its batches stand, and
// their text, made on the thread that runs them.
#pragma once

#include "database/script_span.h"
#include "database/script_splitter.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zuna {

// Read from several threads at once; it must not change while a run uses it.
class ScriptSource {
  public:
    virtual ~ScriptSource() = default;
    virtual std::size_t lineCount() const = 0;
    // Walks the batches in order, making each one's text on the way (the quickest way when
    // one thread runs them all); returns the text after the last "GO" line.
    virtual std::string split(const BatchHandler &onBatch) const = 0;
    // Walks the batches in order without copying them; returns where the part after the
    // last "GO" line stands.
    virtual ScriptSpan scan(const SpanHandler &onBatch) const = 0;
    // The batch's text (each non-empty line followed by CR LF) in batch, in place of what
    // it held; its capacity is kept.
    virtual void text(ScriptSpan span, std::string &batch) const = 0;
    // The batch's lines hold the mark (a mark without line ends: the lines as they stand tell).
    virtual bool holds(ScriptSpan span, std::string_view mark) const = 0;
};

class TextScript final : public ScriptSource {
  public:
    explicit TextScript(std::string_view text) : m_text(text) {}
    std::size_t lineCount() const override;
    std::string split(const BatchHandler &onBatch) const override;
    ScriptSpan scan(const SpanHandler &onBatch) const override;
    void text(ScriptSpan span, std::string &batch) const override;
    bool holds(ScriptSpan span, std::string_view mark) const override;

  private:
    std::string_view m_text;
};

class LineListScript final : public ScriptSource {
  public:
    explicit LineListScript(std::span<const std::string> lines) : m_lines(lines) {}
    std::size_t lineCount() const override { return m_lines.size(); }
    std::string split(const BatchHandler &onBatch) const override;
    ScriptSpan scan(const SpanHandler &onBatch) const override;
    void text(ScriptSpan span, std::string &batch) const override;
    bool holds(ScriptSpan span, std::string_view mark) const override;

  private:
    std::span<const std::string> m_lines;
};

} // namespace zuna
