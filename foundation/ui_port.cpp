// Facts about the dialogs that the core and every UI port share.
#include "foundation/ui_port.h"

#include <iterator>

namespace zuna {

int modalResultOf(MsgDlgBtnVl kind)
{
    // By ordinal; the product's own kinds reuse results of the standard ones.
    static constexpr int kResults[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, 12, 13, 14,
                                       mrNone, 9,   10,   11,       20,      12,      13,       14, 15};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kResults) ? kResults[index] : mrNone;
}

void UiPort::setHandOffWaker(std::function<void()> waker)
{
    std::lock_guard lock(m_wakerMutex);
    m_waker = std::move(waker);
}

void UiPort::wakeForHandOff()
{
    std::lock_guard lock(m_wakerMutex);
    if (m_waker)
        m_waker();
}

} // namespace zuna
