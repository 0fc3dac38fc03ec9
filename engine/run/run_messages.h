// The messages of the reinstall run: shown in every mode, whatever silent mode says.
#pragma once

#include "foundation/show_text.h"

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::engine {

// A message box with an OK button.
using zuna::showText;
// The question box with Yes and No, a question icon and the caption "Upozornění"; true on Yes.
bool askUpozorneni(Context &ctx, const std::string &text);

} // namespace zuna::engine
