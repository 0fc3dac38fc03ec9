// A plain message box: the text, an icon and an OK button, through the UI port.
#pragma once

#include "foundation/ui_port.h"

#include <string_view>

namespace zuna {

struct Context;

// Shows text with an OK button; the icon follows type.
void showText(Context &ctx, std::string_view text, MsgDlgType type = MsgDlgType::Information);

} // namespace zuna
