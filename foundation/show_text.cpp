// A plain message box through the UI port.
#include "foundation/show_text.h"

#include "foundation/context.h"

#include <string>

namespace zuna {

void showText(Context &ctx, std::string_view text, MsgDlgType type)
{
    MessageRequest request;
    request.text = std::string(text);
    request.type = type;
    ctx.ui.showMessage(request);
}

} // namespace zuna
