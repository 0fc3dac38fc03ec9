// The only way the core talks to the user: the window, the console tool and the tests
// each implement this port.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zuna {

// Modal results as the dialogs return them.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// The five message types of the platform's message box.
enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Button kinds of the program's own message dialog, in their ordinal order.
enum class MsgDlgBtnVl : int {
    mbYesVl = 0,
    mbNoVl,
    mbOKVl,
    mbCancelVl,
    mbAbortVl,
    mbRetryVl,
    mbIgnoreVl,
    mbAllVl,
    mbNoToAllVl,
    mbYesToAllVl,
    mbHelpVL,
    mbDalsiDoklad,
    mbKartou,
    mbRozuctovani,
    mbUziv,
    mbFaktura,
    mbDobropis,
    mbRadky,
    mbDoplneni,
};

// The modal result a button kind closes its dialog with (0: Help, which does not close).
int modalResultOf(MsgDlgBtnVl kind);

struct MessageRequest {
    std::string text;
    std::string caption;      // platform box: the caption; own dialog: ignored
    MsgDlgType type = MsgDlgType::Information;
    std::vector<MsgDlgBtnVl> buttons{MsgDlgBtnVl::mbOKVl};
    bool ownDialog = false;   // true: the program's own dialog (MessageDlgVl)
    std::string titleSuffix;  // own dialog only
    std::string userCaption;  // own dialog only, caption of mbUziv
    int helpContext = 0;
};

enum class CursorKind { Default, Wait, SqlWait };

class UiPort {
public:
    virtual ~UiPort() = default;

    // Shows a modal message and returns the modal result of the button pressed.
    virtual int showMessage(const MessageRequest &request) = 0;
    virtual void setStatus(const std::string &text) = 0;
    virtual void setProgress(int position) = 0;
    virtual void showPage(const std::string &pageName) = 0;
    virtual void setCursor(CursorKind cursor) = 0;
    virtual void showLogViewer(const std::string &logPath) = 0;
    // Appends a line to the debug window; with show, also a message box.
    virtual void debugWrite(const std::string &text, bool show) = 0;
    virtual void processEvents() = 0;
    // Runs fn on the UI thread and returns when it has run. Called on the UI thread
    // itself, it runs fn at once. Called on another thread, it calls the hand-off waker
    // once fn waits for the UI thread.
    virtual void runOnUiThread(const std::function<void()> &fn) = 0;
    virtual bool isUiThread() const = 0;

    // A UI thread that sleeps on something else than the UI's events (the script runner on
    // its workers) sets a waker, so that a hand-off wakes it at once; it clears it (an empty
    // function) before what may call it goes away. Callable from any thread.
    void setHandOffWaker(std::function<void()> waker);

protected:
    void wakeForHandOff();

private:
    std::mutex m_wakerMutex;
    std::function<void()> m_waker;
};

} // namespace zuna
