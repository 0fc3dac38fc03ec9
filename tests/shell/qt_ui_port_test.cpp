// The Qt UI port: the log viewer, the debug window fallback, worker hand-over, status,
// progress, pages, cursor and the platform message box.
#include "shell/qt_ui_port.h"

#include "foundation/context.h"
#include "foundation/trace_log.h"
#include "shell/debug_window.h"
#include "shell/log_viewer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "ui/application_title.h"
#include "ui/message_box_title.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QScreen>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zuna {
namespace {

// Processes events until the worker is done (at most 5 s), then joins it.
void runBesideUi(QtUiPort &port, const std::function<void()> &work)
{
    // Set by the worker and read by the event loop below, so it has to be atomic.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The calling thread acts as the UI thread here. A worker that hands a call over with
    // runOnUiThread waits until that call has run, so events must be processed before the join;
    // joining straight away would leave both threads waiting for each other.
    while (!done && timer.elapsed() < 5000)
        port.processEvents();
    worker.join();
}

// Members are constructed in the order they are declared, and ctx is built from port, none and
// clock, so those three must stay above it. The test thread creates the port and is its UI thread.
class QtUiPortTest : public testing::Test {
  protected:
    QtUiPortTest() : ctx(port, none, clock)
    {
        // The run log setupzunaA.log is written to FTemp, so each test gets its own log in its own
        // temporary folder.
        ctx.state.FTemp = dir.path().string();
        ctx.state.settingsPath = dir.file("setupzuna.ini");
        // With a handler set, a message is recorded and answered with mrOk instead of opening a
        // modal box that would stop the test. The QtUiPortBoxTest tests build their own port
        // without a handler to get the real box.
        port.setMessageHandler([this](const MessageRequest &request) {
            messages.push_back(request);
            return static_cast<int>(mrOk);
        });
    }

    test::TempDir dir;
    QtUiPort port;
    test::NoConnections none;
    test::FixedClock clock;
    Context ctx;
    std::vector<MessageRequest> messages;
};

// The missing file has to be noticed before the viewer opens: the error goes to the message
// handler and no modal window is left behind.
TEST_F(QtUiPortTest, LogViewerReportsAMissingLogAndDoesNotOpen)
{
    const std::string missing = dir.file("setupzunaA.log");
    port.showLogViewer(missing);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Nelze otevřít soubor \"" + missing + "\". Systém nemůže nalézt uvedený soubor.");
    EXPECT_EQ(messages[0].type, MsgDlgType::Error);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// showLogViewer does not return until the viewer is closed, so the checks are queued first with a
// zero timer and run inside the viewer's own event loop. The last step closes the viewer and lets
// the test go on.
TEST_F(QtUiPortTest, LogViewerShowsTheWholeRunLogModally)
{
    test::writeFile(dir.file("setupzunaA.log"), "první řádek \r\ndruhý řádek \r\n");
    // An ASSERT inside the lambda only leaves the lambda, so this flag, set after the last check,
    // proves that the checks were reached and passed through.
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        auto *viewer = qobject_cast<TFrm_log *>(QApplication::activeModalWidget());
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->windowTitle().toStdString(), "Log");
        const QRect area = viewer->screen()->availableGeometry();
        // expandedTo takes the larger value in each dimension, so the comparison holds only if
        // neither side exceeds 854 x 601. A viewer of 800 x 601 becomes 854 x 601 and passes; one
        // of 900 x 601 stays 900 wide and fails.
        EXPECT_EQ(viewer->size().expandedTo(QSize(854, 601)), QSize(854, 601)); // smaller on a small screen
        EXPECT_TRUE(area.contains(viewer->frameGeometry()));
        // The file's CRLF line ends become single line feeds in the memo, while the space before
        // each line end is kept.
        EXPECT_EQ(viewer->memo()->toPlainText().toStdString(), "první řádek \ndruhý řádek \n");
        seen = true;
        viewer->close();
    });
    port.showLogViewer(dir.file("setupzunaA.log"));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(messages.empty());
}

// The viewer opens at the log's end, the last error in view, and Ctrl+Home and Ctrl+End
// move through it.
TEST_F(QtUiPortTest, LogViewerOpensAtTheEndAndMovesWithCtrlHomeAndEnd)
{
    std::string log;
    // Thousands of lines make the text far taller than the viewer, so the scroll bar has a real
    // range to move through.
    for (int i = 0; i < 3000; ++i)
        log += "7.3.2026 14.05.09.042  [ Memory: 38,5 MB ]řádek " + std::to_string(i) + " \r\n";
    log += "7.3.2026 14.05.10.001  [ Memory: 38,5 MB ]Chyba u SQL prikazu poslední \r\n";
    test::writeFile(dir.file("setupzunaA.log"), log);
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        auto *viewer = qobject_cast<TFrm_log *>(QApplication::activeModalWidget());
        ASSERT_NE(viewer, nullptr);
        // Lets pending show and layout events finish, because the scroll bar's range and the
        // viewport's height are read next.
        QApplication::processEvents();
        QPlainTextEdit *memo = viewer->memo();
        QScrollBar *bar = memo->verticalScrollBar();
        // The log has 3001 lines, and the final line break adds an empty block, which makes 3002
        // blocks. Block numbers start at 0, so the last line with text is 3002 - 2 = 3000.
        const int lastLine = memo->document()->blockCount() - 2; // the text ends with a line break
        // Finds the block shown two pixels above the viewport's lower edge. The empty last block
        // may be the one there, so the checks accept lastLine or anything after it.
        auto bottomLine = [memo] { return memo->cursorForPosition(QPoint(2, memo->viewport()->height() - 2)).blockNumber(); };
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_GE(bottomLine(), lastLine);
        // The view must not be scrolled sideways, or the time at the start of each line would be
        // out of sight.
        EXPECT_EQ(memo->horizontalScrollBar()->value(), 0);

        // sendEvent delivers the key synchronously and does not take ownership, so the event can
        // live on the stack and its effect can be checked as soon as press returns.
        auto press = [memo](Qt::Key key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
            QApplication::sendEvent(memo, &event);
        };
        press(Qt::Key_Home);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(memo->textCursor().position(), 0);
        press(Qt::Key_End);
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_GE(bottomLine(), lastLine);
        seen = true;
        viewer->close();
    });
    port.showLogViewer(dir.file("setupzunaA.log"));
    EXPECT_TRUE(seen);
}

// FTemp names a folder that was never created, so the log file cannot be opened and _log has to
// fall back to the debug window.
TEST_F(QtUiPortTest, UnwritableLogGoesToTheDebugWindow)
{
    ctx.state.FTemp = dir.file("missing-folder");
    EXPECT_EQ(port.debugWindow(), nullptr); // created on first use
    _log(ctx, "první", "0");
    Tfrm_pis *debug = port.debugWindow();
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_EQ(debug->windowTitle().toStdString(), "Ladící okno");
    EXPECT_TRUE(debug->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(debug->x(), 0); // bottom-left corner of the screen
    // QRect::bottom() is top + height - 1, hence the + 1: on a screen 800 pixels high a window
    // touching the lower edge has bottom() 799.
    EXPECT_EQ(debug->frameGeometry().bottom() + 1, QGuiApplication::primaryScreen()->geometry().height());
    const QStringList lines = debug->memo()->toPlainText().split(u'\n');
    // One line for the notice that the log cannot be written, two empty lines, then the logged
    // line itself.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].toStdString(), "Nelze zapisovat do souboru " + dir.file("missing-folder") +
                                          "/setupzunaA.log pravděpodobně je zakázán zápis do souboru");
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_TRUE(lines[2].isEmpty());
    // Only the end is compared, because the part up to the bracket holds values such as the memory
    // use. The space after the text is added by _log.
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("]první ")));
    _DebugWrite(ctx, "druhá", false);
    EXPECT_EQ(port.debugWindow(), debug); // one window for the run
    EXPECT_TRUE(debug->memo()->toPlainText().endsWith(QStringLiteral("druhá")));
    EXPECT_TRUE(messages.empty());
    // The last argument decides about the message: the call with false above left messages empty,
    // this one with true adds exactly one.
    _DebugWrite(ctx, "ukázat", true);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "ukázat");
    debug->close();
}

TEST_F(QtUiPortTest, WorkersRunOnTheUiThreadAndWait)
{
    // Plain variables are enough although another thread is involved: runBesideUi joins the worker
    // before they are read.
    std::thread::id ranOn;
    bool nestedRan = false;
    runBesideUi(port, [&] {
        EXPECT_FALSE(port.isUiThread());
        port.runOnUiThread([&] {
            ranOn = std::this_thread::get_id();
            port.runOnUiThread([&] { nestedRan = true; }); // already on the UI thread: runs at once
        });
    });
    // runBesideUi processed the events on this thread, so the handed-over call must have run here
    // and not on the worker.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(nestedRan);
    EXPECT_TRUE(port.isUiThread());
    bool direct = false;
    port.runOnUiThread([&] { direct = true; }); // no queue, so no wait on itself
    EXPECT_TRUE(direct);
}

// The script runner's UI thread sleeps on its workers, not in the event loop: a hand-off
// wakes it, and by then the call is already queued, so one round of events runs it.
TEST_F(QtUiPortTest, HandOffWakesAUiThreadThatSleepsOutsideTheEventLoop)
{
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    // The counter changes under the same mutex the waiting side holds while it tests its
    // condition, so a wake cannot slip in between the test and the sleep.
    port.setHandOffWaker([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_all();
    });
    bool ran = false;
    std::thread worker([&] { port.runOnUiThread([&] { ran = true; }); });
    {
        std::unique_lock lock(mutex);
        // The predicate covers a worker that was faster than this thread: its notification is gone
        // by then, but wakes is already 1 and the wait returns at once. The time limit turns a
        // missing wake into a failed check.
        EXPECT_TRUE(woken.wait_for(lock, std::chrono::seconds(60), [&] { return wakes > 0; }));
    }
    // Has to come before the join, since the worker stays in runOnUiThread until its call has run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    worker.join();
    // The waker refers to this test's local variables, while the port belongs to the fixture and
    // outlives them, so it is removed before they go.
    port.setHandOffWaker({});
    EXPECT_EQ(wakes, 1);
}

TEST_F(QtUiPortTest, WorkerLogLinesAreWrittenByTheUiThread)
{
    runBesideUi(port, [&] { _log(ctx, "z vlákna", "0"); });
    // The bracket and the trailing space show that the text went through the normal log line
    // format.
    EXPECT_NE(test::readFile(dir.file("setupzunaA.log")).find("]z vlákna "), std::string::npos);
}

TEST_F(QtUiPortTest, StatusProgressAndPages)
{
    // The window is declared first and so destroyed last. The child widgets on the stack detach
    // themselves from it beforehand; in the opposite order the window would try to delete them.
    QWidget window;
    QLabel status(&window);
    QProgressBar progress(&window);
    QStackedWidget pages(&window);
    for (const char *name : {"Tab_Uvod", "Tab_Krok1"}) {
        // addWidget gives the page to the stacked widget, which deletes it. The object name set
        // below is what showPage looks for.
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        pages.addWidget(page);
    }
    port.attach(&status, &progress, &pages, &window);
    port.setStatus(" Příprava reinstalační databáze ");
    port.setProgress(3);
    port.showPage("Tab_Krok1");
    EXPECT_EQ(status.text().toStdString(), " Příprava reinstalační databáze ");
    EXPECT_EQ(progress.value(), 3);
    EXPECT_EQ(pages.currentWidget()->objectName().toStdString(), "Tab_Krok1");
    // A name that matches no page leaves the current page as it was.
    port.showPage("Tab_Neni");
    EXPECT_EQ(pages.currentWidget()->objectName().toStdString(), "Tab_Krok1");
}

// Wait cursors nest: each request adds one, and Default takes back only the latest. After Wait,
// SqlWait and Default the shape is Wait again, and only the second Default leaves no override
// cursor.
TEST_F(QtUiPortTest, SqlWaitCursorGivesTheScreenCursorBack)
{
    auto shape = [] {
        // overrideCursor returns null when nothing overrides the cursor, which the helper reports
        // as the plain arrow.
        const QCursor *cursor = QApplication::overrideCursor();
        return cursor ? cursor->shape() : Qt::ArrowCursor;
    };
    port.setCursor(CursorKind::Wait);
    EXPECT_EQ(shape(), Qt::WaitCursor);
    port.setCursor(CursorKind::SqlWait);
    EXPECT_EQ(shape(), Qt::BusyCursor);
    port.setCursor(CursorKind::Default); // the command ended
    EXPECT_EQ(shape(), Qt::WaitCursor);
    port.setCursor(CursorKind::Default);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtUiPortBoxTest, PlatformBoxHasCzechButtonsAndReturnsTheResult)
{
    QtUiPort port;
    // Queued before showMessage, which blocks until the box is answered; the click on the button
    // ends it.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "Upozornění");
        QPushButton *no = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            // The ampersand marks the keyboard shortcut and is part of the button's text, so it
            // must be in the compared string.
            if (button->text() == QStringLiteral("&Ne"))
                no = qobject_cast<QPushButton *>(button);
        }
        ASSERT_NE(no, nullptr);
        no->click();
    });
    MessageRequest request;
    request.text = "Opravdu spustit reinstalaci na verzi v:2026.10.1 ?";
    request.caption = "Upozornění";
    request.type = MsgDlgType::Confirmation;
    request.buttons = {MsgDlgBtnVl::mbYesVl, MsgDlgBtnVl::mbNoVl};
    EXPECT_EQ(port.showMessage(request), mrNo);
}

// With ownDialog set the request opens a different window, whose button is found by its object
// name OK1.
TEST(QtUiPortBoxTest, OwnDialogGoesThroughMessageDlgVl)
{
    QtUiPort port;
    QTimer::singleShot(0, [] {
        QWidget *box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "Informace Service pack pro SQL2014");
        auto *ok = box->findChild<QPushButton *>(QStringLiteral("OK1"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
    MessageRequest request;
    request.text = "Na serveru chybí Service pack 3.";
    request.ownDialog = true;
    // The suffix is appended to the title as it stands, so it brings its own leading space.
    request.titleSuffix = " Service pack pro SQL2014";
    EXPECT_EQ(port.showMessage(request), mrOk);
}

} // namespace
} // namespace zuna

namespace zuna {
namespace {

// A short message under the application's title: the box is as wide as its title needs.
TEST(QtUiPortBoxTest, SmallBoxIsAsWideAsItsTitle)
{
    setApplicationTitle(QString::fromUtf8("Instalace databáze"));
    QtUiPort port;
    // Both widths are taken while the box is open and compared after showMessage has returned,
    // when the box can no longer be asked.
    int width = 0;
    int needed = 0;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        needed = minimumWidthForTitle(box->windowTitle(), box->font());
        box->accept();
    });
    MessageRequest request;
    // The text is deliberately shorter than the title, so that the text alone would not make the
    // box wide enough.
    request.text = "OK";
    port.showMessage(request);
    EXPECT_GE(width, needed);
}

} // namespace
} // namespace zuna
