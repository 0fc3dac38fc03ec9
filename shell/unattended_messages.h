// Messages of an unattended run close themselves: after the message time a box takes its
// default answer and the log says that no one answered.
#pragma once

#include "foundation/ui_port.h"

#include <QObject>

#include <chrono>

namespace zuna {

struct Context;
class QtUiPort;

// The answer a box takes when no one answers: No, else Cancel, else its first button.
int unattendedAnswer(const MessageRequest &request);

// Installed on the window's UI port for the rest of the run; a handler the port already
// had (tests) keeps answering, the time limit then has nothing to close.
class UnattendedMessages : public QObject {
    Q_OBJECT

  public:
    UnattendedMessages(QtUiPort &port, Context &ctx, std::chrono::milliseconds timeout, QObject *parent);

    // Once per port: finds or creates the object under parent.
    static UnattendedMessages *install(QtUiPort &port, Context &ctx, std::chrono::milliseconds timeout,
                                       QObject *parent);

  private:
    int show(const MessageRequest &request);
    void installHandler();

    QtUiPort &m_port;
    Context &m_ctx;
    std::chrono::milliseconds m_timeout;
    std::function<int(const MessageRequest &)> m_previous;
};

} // namespace zuna
