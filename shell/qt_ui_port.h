// The UI port on Qt widgets: message boxes, status line, progress bar, pages, cursor,
// log viewer, debug window and the hand-over from workers to the UI thread.
#pragma once

#include "foundation/ui_port.h"

#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QWidget;

namespace zuna {

class Tfrm_pis;

class QtUiPort final : public UiPort {
  public:
    QtUiPort();
    ~QtUiPort() override;

    // The widgets of the main window that show status, progress and pages.
    void attach(QLabel *status, QProgressBar *progress, QStackedWidget *pages, QWidget *dialogParent);

    // Answers every message instead of showing it (tests, unattended tools); none: shown.
    using MessageHandler = std::function<int(const MessageRequest &)>;
    void setMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }
    const MessageHandler &messageHandler() const { return m_messageHandler; }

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

    // The debug window; nullptr until its first line.
    Tfrm_pis *debugWindow() const { return m_debugWindow.get(); }

  private:
    int showPlatformMessage(const MessageRequest &request);
    void applyCursor();

    QPointer<QLabel> m_status;
    QPointer<QProgressBar> m_progress;
    QPointer<QStackedWidget> m_pages;
    QPointer<QWidget> m_dialogParent;
    MessageHandler m_messageHandler;
    std::unique_ptr<Tfrm_pis> m_debugWindow;
    CursorKind m_screenCursor = CursorKind::Default;
    bool m_sqlWait = false;
    bool m_cursorOverridden = false;
};

} // namespace zuna
