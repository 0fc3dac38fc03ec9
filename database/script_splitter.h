// Splitting of SQL scripts into batches at "GO" lines, as SQL Server tools write them.
#pragma once

#include <cstddef>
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

// Walks the lines once. Every non-empty line joins the current batch followed by CR LF
// (empty lines are dropped); a "GO" line hands a non-empty batch to onBatch. Returns the
// text after the last "GO" line (possibly only blanks).
std::string splitBatches(std::span<const std::string> lines, const BatchHandler &onBatch);

// True when the text holds nothing but blanks and control characters.
bool isBlankBatch(std::string_view batch);

// The lines of a text as a list control holds them: CR LF, LF and CR all end a line; a
// final line end adds no empty line.
std::vector<std::string> splitScriptLines(std::string_view text);

} // namespace zuna
