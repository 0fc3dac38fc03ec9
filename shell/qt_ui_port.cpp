// The UI port on Qt widgets.
#include "shell/qt_ui_port.h"

#include "shell/debug_window.h"
#include "shell/log_viewer.h"
#include "ui/application_title.h"
#include "ui/message_box_title.h"
#include "ui/message_dlg_vl.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>

#include <future>
#include <map>

namespace zuna {

namespace {

// Captions of the platform's own box; the program's extra kinds keep their own captions.
QString platformCaption(MsgDlgBtnVl button)
{
    switch (button) {
    case MsgDlgBtnVl::mbYesVl:
        return QStringLiteral("&Ano");
    case MsgDlgBtnVl::mbNoVl:
        return QStringLiteral("&Ne");
    case MsgDlgBtnVl::mbOKVl:
        return QStringLiteral("OK");
    case MsgDlgBtnVl::mbCancelVl:
        return QStringLiteral("Storno");
    case MsgDlgBtnVl::mbAbortVl:
        return QString::fromUtf8("&Přerušit");
    case MsgDlgBtnVl::mbRetryVl:
        return QStringLiteral("&Opakovat");
    case MsgDlgBtnVl::mbIgnoreVl:
        return QStringLiteral("&Ignorovat");
    default:
        break;
    }
    // Kinds without a case above take their caption from the button table; a kind missing there
    // too gets an empty caption.
    const ButtonKindInfo *info = buttonKindInfo(static_cast<int>(button));
    return info ? QString::fromUtf8(info->caption) : QString();
}

Qt::CursorShape cursorShape(CursorKind kind)
{
    switch (kind) {
    case CursorKind::Wait:
        return Qt::WaitCursor;
    case CursorKind::SqlWait:
        return Qt::BusyCursor;
    case CursorKind::Default:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

QtUiPort::QtUiPort() = default;

QtUiPort::~QtUiPort()
{
    // The override cursor is application-wide, so it is popped only if this port pushed one, and
    // only while the application object still exists.
    if (m_cursorOverridden && QApplication::instance())
        QApplication::restoreOverrideCursor();
}

// The port keeps these pointers without deleting them. Until they are set, setStatus, setProgress
// and showPage do nothing.
void QtUiPort::attach(QLabel *status, QProgressBar *progress, QStackedWidget *pages, QWidget *dialogParent)
{
    m_status = status;
    m_progress = progress;
    m_pages = pages;
    m_dialogParent = dialogParent;
}

int QtUiPort::showMessage(const MessageRequest &request)
{
    // A worker thread re-enters this method on the UI thread and blocks until the answer is in
    // result, which is why capturing locals by reference works here.
    if (!isUiThread()) {
        int result = mrNone;
        runOnUiThread([&] { result = showMessage(request); });
        return result;
    }
    // An installed handler replaces both kinds of dialog and runs on the UI thread.
    if (m_messageHandler)
        return m_messageHandler(request);
    if (request.ownDialog)
        return MessageDlgVl(toQ(request.text), request.type, buttonOrdinals(request.buttons), request.helpContext,
                            toQ(request.titleSuffix), toQ(request.userCaption));
    return showPlatformMessage(request);
}

int QtUiPort::showPlatformMessage(const MessageRequest &request)
{
    QMessageBox box(m_dialogParent);
    box.setWindowTitle(request.caption.empty() ? applicationTitle() : toQ(request.caption));
    box.setText(toQ(request.text));
    // Without this, Qt could take message text containing tags for rich text and render it instead
    // of showing it literally.
    box.setTextFormat(Qt::PlainText);
    if (const std::optional<QStyle::StandardPixmap> icon = messageIcon(request.type))
        box.setIconPixmap(box.style()->standardIcon(*icon, nullptr, &box).pixmap(32));
    // Every button is added with the same role, so the role can't tell them apart; this map links
    // each one to its modal result.
    std::map<QAbstractButton *, int> results;
    for (const MsgDlgBtnVl kind : request.buttons) {
        const ButtonKindInfo *info = buttonKindInfo(static_cast<int>(kind));
        if (!info)
            continue;
        QPushButton *button = box.addButton(platformCaption(kind), QMessageBox::AcceptRole);
        // The map is still empty only for the first recognised button, so that one becomes the
        // default. With Yes, No, Cancel, Enter picks Yes and Escape picks Cancel.
        if (results.empty())
            box.setDefaultButton(button);
        if (kind == MsgDlgBtnVl::mbCancelVl)
            box.setEscapeButton(button);
        results[button] = modalResultOf(kind);
    }
    // With no recognised kind the box still gets an OK button. It is left out of the map, so the
    // lookup below fails and the empty map yields mrOk.
    if (results.empty())
        box.setDefaultButton(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    keepTitleVisible(box);
    box.exec();
    const auto found = results.find(box.clickedButton());
    if (found != results.end())
        return found->second;
    // Buttons were offered but none of them was the one clicked, so the answer counts as a cancel.
    return results.empty() ? mrOk : mrCancel;
}

void QtUiPort::setStatus(const std::string &text)
{
    if (!isUiThread())
        return runOnUiThread([&] { setStatus(text); });
    if (m_status)
        m_status->setText(toQ(text));
}

void QtUiPort::setProgress(int position)
{
    if (!isUiThread())
        return runOnUiThread([&] { setProgress(position); });
    if (m_progress)
        m_progress->setValue(position);
}

void QtUiPort::showPage(const std::string &pageName)
{
    if (!isUiThread())
        return runOnUiThread([&] { showPage(pageName); });
    if (!m_pages)
        return;
    // Only direct children of the stack are searched, and an unknown name leaves the current page
    // showing.
    if (auto *page = m_pages->findChild<QWidget *>(toQ(pageName), Qt::FindDirectChildrenOnly))
        m_pages->setCurrentWidget(page);
}

// The screen cursor (normal or wait) and, over it, the cursor of a running SQL command,
// which gives the screen cursor back when the command ends.
void QtUiPort::setCursor(CursorKind cursor)
{
    if (!isUiThread())
        return runOnUiThread([&] { setCursor(cursor); });
    // The SQL cursor is a flag laid over the stored screen cursor, and the first Default after it
    // clears only the flag. Wait, SqlWait, Default therefore ends on Wait, and one more Default
    // brings back the arrow. The flag does not count: two SqlWait calls are ended by a single
    // Default.
    if (cursor == CursorKind::SqlWait)
        m_sqlWait = true;
    else if (cursor == CursorKind::Default && m_sqlWait)
        m_sqlWait = false;
    else
        m_screenCursor = cursor;
    applyCursor();
}

void QtUiPort::applyCursor()
{
    const CursorKind effective = m_sqlWait ? CursorKind::SqlWait : m_screenCursor;
    if (effective == CursorKind::Default) {
        if (m_cursorOverridden)
            QApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
        return;
    }
    // Qt stacks override cursors. Changing the top one instead of pushing another keeps at most
    // one entry from this port, so a single restore is enough.
    if (m_cursorOverridden)
        QApplication::changeOverrideCursor(QCursor(cursorShape(effective)));
    else
        QApplication::setOverrideCursor(QCursor(cursorShape(effective)));
    m_cursorOverridden = true;
}

void QtUiPort::showLogViewer(const std::string &logPath)
{
    if (!isUiThread())
        return runOnUiThread([&] { showLogViewer(logPath); });
    TFrm_log viewer(m_dialogParent);
    // If the file can't be loaded, the error is shown and the viewer never opens.
    if (auto loaded = viewer.loadFile(toQ(logPath)); !loaded) {
        MessageRequest request;
        request.text = toStd(loaded.error());
        request.type = MsgDlgType::Error;
        showMessage(request);
        return;
    }
    viewer.exec();
}

void QtUiPort::debugWrite(const std::string &text, bool show)
{
    if (!isUiThread())
        return runOnUiThread([&] { debugWrite(text, show); });
    // Created on first use, after the thread check above, because widgets must be made on the UI
    // thread.
    if (!m_debugWindow)
        m_debugWindow = std::make_unique<Tfrm_pis>();
    m_debugWindow->appendLine(toQ(text));
    // The line is logged in either case; show only adds a message box with the same text.
    if (!show)
        return;
    MessageRequest request;
    request.text = text;
    showMessage(request);
}

void QtUiPort::processEvents()
{
    QCoreApplication::processEvents();
}

void QtUiPort::runOnUiThread(const std::function<void()> &fn)
{
    // Queuing to its own thread and then waiting would deadlock, so a call already on the UI
    // thread runs at once.
    if (isUiThread()) {
        fn();
        return;
    }
    // Queued, not blocking: the UI thread may sleep on the script runner's workers rather
    // than in its event loop, and is woken once the call waits for it.
    std::packaged_task<void()> task(fn);
    std::future<void> done = task.get_future();
    // The queued lambda refers to the task on this stack frame, so this method must not return
    // before the task has run. Posting comes before the wake-up so that the woken thread finds the
    // call waiting.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&task] { task(); }, Qt::QueuedConnection);
    wakeForHandOff();
    // Blocks until fn has finished, and rethrows here, on the calling thread, any exception it
    // threw.
    done.get();
}

bool QtUiPort::isUiThread() const
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no thread to hand over to, so every caller counts as
    // the UI thread and runs directly.
    return !app || QThread::currentThread() == app->thread();
}

} // namespace zuna
