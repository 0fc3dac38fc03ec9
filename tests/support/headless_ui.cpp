// Headless UI port for tests.
#include "tests/support/headless_ui.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zuna::test {

namespace {

// A hand-off that the UI thread does not take within this time means a test that
// blocks its UI thread: fail loudly instead of hanging.
constexpr std::chrono::seconds kHandOffLimit{60};

// Aborts instead of throwing: an exception raised inside a queued task would be stored in its
// future and surface elsewhere, or not at all.
[[noreturn]] void threadingFault(const char *what)
{
    std::fprintf(stderr, "HeadlessUi: %s\n", what);
    std::abort();
}

} // namespace

// The thread is fixed here for the object's lifetime, so construct it on the thread that will call
// processEvents.
HeadlessUi::HeadlessUi() : m_uiThread(std::this_thread::get_id())
{
}

// The window's widgets may be touched only by the UI thread; a worker must hand over.
void HeadlessUi::requireUiThread(const char *call) const
{
    if (!isUiThread())
        threadingFault(call);
}

int HeadlessUi::showMessage(const MessageRequest &request)
{
    requireUiThread("showMessage called off the UI thread");
    // The request is recorded before an answer is chosen, so dialogs without a scripted answer
    // appear in messages too. Scripted answers are used up first in, first out.
    messages.push_back(request);
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // front() on an empty list would be undefined, so a request without buttons ends here.
    if (request.buttons.empty())
        return mrNone;
    return modalResultOf(request.buttons.front());
}

void HeadlessUi::setStatus(const std::string &text)
{
    requireUiThread("setStatus called off the UI thread");
    statuses.push_back(text);
}

void HeadlessUi::setProgress(int position)
{
    requireUiThread("setProgress called off the UI thread");
    progress.push_back(position);
}

void HeadlessUi::showPage(const std::string &pageName)
{
    requireUiThread("showPage called off the UI thread");
    pages.push_back(pageName);
}

void HeadlessUi::setCursor(CursorKind cursor)
{
    requireUiThread("setCursor called off the UI thread");
    cursors.push_back(cursor);
}

void HeadlessUi::showLogViewer(const std::string &logPath)
{
    requireUiThread("showLogViewer called off the UI thread");
    logViewerPaths.push_back(logPath);
}

void HeadlessUi::debugWrite(const std::string &text, bool show)
{
    requireUiThread("debugWrite called off the UI thread");
    debugLines.push_back(text);
    if (!show)
        return;
    // A shown debug text is recorded as a message but takes no scripted answer, so it does not
    // shift the answers meant for real dialogs.
    MessageRequest request;
    request.text = text;
    messages.push_back(request);
}

void HeadlessUi::processEvents()
{
    requireUiThread("processEvents called off the UI thread");
    ++processEventsCalls;
    // Runs until the queue is empty, including tasks queued meanwhile. The lock covers only the
    // removal: a task runs without it, so workers can queue more and the task may itself call
    // processEvents.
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
    // Queueing from the UI thread would make it wait for itself until the limit aborts the test.
    if (isUiThread()) {
        fn();
        return;
    }
    std::packaged_task<void()> task(fn);
    // The future must be taken before the task is moved into the queue.
    std::future<void> done = task.get_future();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(task));
    }
    wakeForHandOff();
    if (done.wait_for(kHandOffLimit) != std::future_status::ready)
        threadingFault("the UI thread did not run a hand-off within 60 s");
    // Rethrows on the worker whatever fn threw on the UI thread.
    done.get();
}

bool HeadlessUi::isUiThread() const
{
    return std::this_thread::get_id() == m_uiThread;
}

void HeadlessUi::answerNext(int modalResult)
{
    requireUiThread("answerNext called off the UI thread");
    // m_answers has no lock of its own; the thread check here and in showMessage is what protects
    // it.
    m_answers.push_back(modalResult);
}

} // namespace zuna::test
