// Messages of an unattended run close themselves with their default answer.
#include "shell/unattended_messages.h"

#include "shell/qt_ui_port.h"
#include "tests/support/test_context.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace zuna {
namespace {

// Fails the test instead of hanging when a box does not close by itself.
class HangGuard {
  public:
    // The timer needs a running event loop, which a modal box provides while it waits, so the
    // guard can fire even though the test itself is blocked in showMessage.
    HangGuard()
    {
        m_timer.setInterval(std::chrono::seconds(20));
        // The timer repeats, so a second stuck box in the same test is rejected as well. Rejecting
        // ends the box's loop and leaves fired set for the test to check.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            fired = true;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(widget))
                    dialog->reject();
        });
        m_timer.start();
    }
    bool fired = false;

  private:
    QTimer m_timer;
};

MessageRequest question()
{
    MessageRequest request;
    request.text = "Reinstalovaná databáze je nastavená jako plná verze.\r\nPřejete si pokračovat?";
    request.caption = "Upozornění";
    request.type = MsgDlgType::Confirmation;
    request.buttons = {MsgDlgBtnVl::mbYesVl, MsgDlgBtnVl::mbNoVl};
    return request;
}

class UnattendedMessagesTest : public testing::Test {
  protected:
    // Members are built before this body runs, so parent already exists when its address is handed
    // to the port.
    UnattendedMessagesTest() { port.attach(nullptr, nullptr, nullptr, &parent); }

    test::TestContext t;
    QtUiPort port;
    QWidget parent;
    HangGuard guard;
};

TEST_F(UnattendedMessagesTest, AQuestionNoOneAnswersTakesNoAndTheLogSaysSo)
{
    // The 30 ms delay is far below the guard's 20 s, so a set fired flag means the box failed to
    // close by itself.
    UnattendedMessages::install(port, t.ctx, std::chrono::milliseconds(30), &parent);
    EXPECT_EQ(port.showMessage(question()), mrNo);
    EXPECT_FALSE(guard.fired);
    EXPECT_NE(t.runLog().find("Na zprávu nikdo neodpověděl"), std::string::npos);
}

TEST_F(UnattendedMessagesTest, EveryKindOfBoxCloses)
{
    UnattendedMessages::install(port, t.ctx, std::chrono::milliseconds(30), &parent);
    MessageRequest ok;
    ok.text = "Reinstalaci má spuštěn počítač PC1";
    EXPECT_EQ(port.showMessage(ok), mrOk);
    // Runs the same question through the ownDialog path, which must give the same answer as the
    // plain one.
    MessageRequest own = question();
    own.ownDialog = true;
    EXPECT_EQ(port.showMessage(own), mrNo);
    MessageRequest cancel;
    cancel.buttons = {MsgDlgBtnVl::mbOKVl, MsgDlgBtnVl::mbCancelVl};
    EXPECT_EQ(port.showMessage(cancel), mrCancel);
    EXPECT_FALSE(guard.fired);
}

TEST_F(UnattendedMessagesTest, InstalledOnceAndAHandlerThatAnswersKeepsAnswering)
{
    int answered = 0;
    // The handler is set before install, and its Yes differs from the unattended No, so the result
    // shows which of the two answered.
    port.setMessageHandler([&](const MessageRequest &) {
        ++answered;
        return static_cast<int>(mrYes);
    });
    UnattendedMessages *first = UnattendedMessages::install(port, t.ctx, std::chrono::milliseconds(30), &parent);
    EXPECT_EQ(UnattendedMessages::install(port, t.ctx, std::chrono::milliseconds(30), &parent), first);
    EXPECT_EQ(port.showMessage(question()), mrYes);
    EXPECT_EQ(answered, 1);
}

TEST(UnattendedAnswerTest, NoThenCancelThenTheFirstButton)
{
    MessageRequest r;
    r.buttons = {MsgDlgBtnVl::mbYesVl, MsgDlgBtnVl::mbNoVl, MsgDlgBtnVl::mbCancelVl};
    EXPECT_EQ(unattendedAnswer(r), mrNo);
    r.buttons = {MsgDlgBtnVl::mbRetryVl, MsgDlgBtnVl::mbCancelVl};
    EXPECT_EQ(unattendedAnswer(r), mrCancel);
    r.buttons = {MsgDlgBtnVl::mbOKVl};
    EXPECT_EQ(unattendedAnswer(r), mrOk);
    // With no buttons there is no first one to take, and the answer falls back to mrOk.
    r.buttons = {};
    EXPECT_EQ(unattendedAnswer(r), mrOk);
}

} // namespace
} // namespace zuna
