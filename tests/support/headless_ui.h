// A UI port for tests: records every call and answers dialogs from a script. Like the
// window, it must be called on its UI thread; workers hand over through runOnUiThread.
#pragma once

#include "foundation/ui_port.h"

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuna::test {

class HeadlessUi : public UiPort {
public:
    // The constructing thread is the UI thread.
    HeadlessUi();

    int showMessage(const MessageRequest &request) override;
    void setStatus(const std::string &text) override;
    void setProgress(int position) override;
    void showPage(const std::string &pageName) override;
    void setCursor(CursorKind cursor) override;
    void showLogViewer(const std::string &logPath) override;
    void debugWrite(const std::string &text, bool show) override;
    void processEvents() override;
    void runOnUiThread(const std::function<void()> &fn) override;
    bool isUiThread() const override;

    // Answers for the next dialogs, in order; when none is left a dialog answers with the
    // modal result of its first button (mrOk for the platform box).
    void answerNext(int modalResult);

    std::vector<MessageRequest> messages;
    std::vector<std::string> statuses;
    std::vector<int> progress;
    std::vector<std::string> pages;
    std::vector<std::string> debugLines;
    std::vector<std::string> logViewerPaths;
    std::vector<CursorKind> cursors;
    std::atomic<int> processEventsCalls{0};
    // Hands-offs from workers that were run by processEvents.
    std::atomic<int> handedOff{0};

private:
    // Aborts the test program when a UI call comes from another thread.
    void requireUiThread(const char *call) const;

    std::thread::id m_uiThread;
    std::deque<int> m_answers;
    std::mutex m_queueMutex;
    std::deque<std::packaged_task<void()>> m_queue;
};

} // namespace zuna::test
