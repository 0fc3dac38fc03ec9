// The messages of the reinstall run.
#include "engine/run/run_messages.h"

#include "foundation/context.h"

namespace zuna::engine {

bool askUpozorneni(Context &ctx, const std::string &text)
{
    MessageRequest request;
    request.text = text;
    request.caption = "Upozornění";
    request.type = MsgDlgType::Confirmation;
    request.buttons = {MsgDlgBtnVl::mbYesVl, MsgDlgBtnVl::mbNoVl};
    // Only mrYes gives true, so No and every other result, such as a box closed without a choice,
    // count as a refusal.
    return ctx.ui.showMessage(request) == mrYes;
}

} // namespace zuna::engine
