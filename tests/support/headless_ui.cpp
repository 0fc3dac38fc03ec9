// Headless UI port for tests.
#include "tests/support/headless_ui.h"

namespace zuna::test {

namespace {

int resultOfButton(MsgDlgBtnVl button)
{
    static constexpr int kResults[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, 12, 13, 14,
                                       0,     9,    10,   11,       20,      12,      13,       14, 15};
    const auto index = static_cast<std::size_t>(button);
    return index < std::size(kResults) ? kResults[index] : mrNone;
}

} // namespace

HeadlessUi::HeadlessUi() : m_uiThread(std::this_thread::get_id())
{
}

int HeadlessUi::showMessage(const MessageRequest &request)
{
    messages.push_back(request);
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    if (request.buttons.empty())
        return mrNone;
    return resultOfButton(request.buttons.front());
}

void HeadlessUi::setStatus(const std::string &text)
{
    statuses.push_back(text);
}

void HeadlessUi::setProgress(int position)
{
    progress.push_back(position);
}

void HeadlessUi::showPage(const std::string &pageName)
{
    pages.push_back(pageName);
}

void HeadlessUi::setCursor(CursorKind cursor)
{
    cursors.push_back(cursor);
}

void HeadlessUi::showLogViewer(const std::string &logPath)
{
    logViewerPaths.push_back(logPath);
}

void HeadlessUi::debugWrite(const std::string &text, bool show)
{
    debugLines.push_back(text);
    if (!show)
        return;
    MessageRequest request;
    request.text = text;
    messages.push_back(request);
}

void HeadlessUi::processEvents()
{
    ++processEventsCalls;
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
        ++handedOff;
    }
}

void HeadlessUi::runOnUiThread(const std::function<void()> &fn)
{
    if (isUiThread()) {
        fn();
        return;
    }
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(task));
    }
    done.get();
}

bool HeadlessUi::isUiThread() const
{
    return std::this_thread::get_id() == m_uiThread;
}

void HeadlessUi::answerNext(int modalResult)
{
    m_answers.push_back(modalResult);
}

} // namespace zuna::test
