// Messages of an unattended run that close themselves.
#include "shell/unattended_messages.h"

#include "foundation/context.h"
#include "foundation/trace_log.h"
#include "shell/qt_ui_port.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace zuna {

namespace {

bool hasButton(const MessageRequest &request, MsgDlgBtnVl kind)
{
    return std::find(request.buttons.begin(), request.buttons.end(), kind) != request.buttons.end();
}

// The dialog the port has just opened: the modal one, else the last visible dialog.
QDialog *openDialog()
{
    // With no modal widget the cast gets null and yields null, so control goes on to the scan
    // below.
    if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        return modal;
    QDialog *found = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        // A later visible dialog overwrites an earlier one, and hidden dialogs are passed over.
        if (dialog && dialog->isVisible())
            found = dialog;
    }
    return found;
}

} // namespace

// Buttons Yes, No, Cancel give mrNo; Yes and Cancel give mrCancel; a lone OK is the first button
// and gives its own result.
int unattendedAnswer(const MessageRequest &request)
{
    if (hasButton(request, MsgDlgBtnVl::mbNoVl))
        return mrNo;
    if (hasButton(request, MsgDlgBtnVl::mbCancelVl))
        return mrCancel;
    // The empty test must come first, because front() needs at least one button; a request without
    // buttons counts as OK.
    return request.buttons.empty() ? mrOk : modalResultOf(request.buttons.front());
}

// m_previous is copied before installHandler replaces the port's handler; in the other order
// show() would find itself there and call itself without end.
UnattendedMessages::UnattendedMessages(QtUiPort &port, Context &ctx, std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent), m_port(port), m_ctx(ctx), m_timeout(timeout), m_previous(port.messageHandler())
{
    setObjectName(QStringLiteral("UnattendedMessages"));
    installHandler();
}

UnattendedMessages *UnattendedMessages::install(QtUiPort &port, Context &ctx, std::chrono::milliseconds timeout,
                                                QObject *parent)
{
    // The name set in the constructor is the key. On a repeated call the existing object comes
    // back and the new timeout is not applied.
    if (auto *existing =
            parent->findChild<UnattendedMessages *>(QStringLiteral("UnattendedMessages"), Qt::FindDirectChildrenOnly))
        return existing;
    return new UnattendedMessages(port, ctx, timeout, parent);
}

void UnattendedMessages::installHandler()
{
    m_port.setMessageHandler([this](const MessageRequest &request) { return show(request); });
}

int UnattendedMessages::show(const MessageRequest &request)
{
    if (m_previous)
        return m_previous(request);
    bool timedOut = false;
    QTimer timer;
    // The timer repeats and fires in the event loop that runs while the message is up. The
    // captured locals outlive it, since both belong to this call.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QDialog *box = openDialog();
        if (!box)
            return; // not up yet: try again at the next tick
        timedOut = true;
        box->reject();
    });
    timer.start(m_timeout);
    // Our own handler has to be out of the port here, or showMessage would come straight back into
    // show().
    m_port.setMessageHandler({}); // shown by the port itself, as in an attended run
    const int answer = m_port.showMessage(request);
    installHandler();
    if (!timedOut)
        return answer;
    // After a timeout the result of reject() is dropped in favour of the rule in unattendedAnswer.
    // The log gives whole seconds: 1500 ms reads as 1 s.
    const int fallback = unattendedAnswer(request);
    _log(m_ctx,
         "Na zprávu nikdo neodpověděl do " + std::to_string(m_timeout.count() / 1000) + " s, platí výchozí odpověď (" +
             std::to_string(fallback) + "): " + request.text,
         "0");
    return fallback;
}

} // namespace zuna
