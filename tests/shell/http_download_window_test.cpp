// The download window offscreen against a real HTTP server on the loopback address.
#include "shell/http_download_window.h"

#include "tests/support/local_servers.h"
#include "tests/support/test_context.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zuna {
namespace {

using testing::ElementsAre;

// Downloads from a local HTTP server, either through a window object or through StahniSoubor(),
// which reports success as a bool. On a window the address and the target are set first; Stahuj()
// then runs the whole transfer before it returns, so its outcome can be read at once. The path in
// the address picks the server's answer: a size announced or not, an endless body, or an error
// status. Messages end up in the test context, where their texts and order are checked.
class HttpDownloadWindowTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the test HTTP server did not start"; }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const MessageRequest &m : t.ui.messages)
            texts.push_back(m.text);
        return texts;
    }
    // Every position the bar takes during a download of path.
    std::vector<int> positionsOf(TFrm_http &window, const std::string &path)
    {
        std::vector<int> positions;
        // valueChanged is emitted when the value really changes, so a bar that stays at 0 leaves
        // the list empty.
        QObject::connect(window.Progress, &QProgressBar::valueChanged, [&](int value) { positions.push_back(value); });
        window.setOdkud(url(path));
        window.setKam(t.dir.file("zIvuz_Demo.bak"));
        window.Stahuj();
        return positions;
    }

    test::ScriptServer server{ZUNA_TEST_SCRIPT_DIR, "file_server.py", {}};
    test::TestContext t;
};

TEST_F(HttpDownloadWindowTest, LayoutAndFileNameFromTheAddress)
{
    TFrm_http window(t.ctx, nullptr);
    EXPECT_EQ(window.windowTitle().toStdString(), "Stahování");
    EXPECT_EQ(window.size(), QSize(596, 102));
    EXPECT_EQ(window.L_Stahuji->text().toStdString(), "Stahuji soubor");
    EXPECT_EQ(window.Progress->geometry(), QRect(8, 37, 577, 17));
    EXPECT_EQ(window.cxButton1->geometry(), QRect(256, 64, 75, 25));
    EXPECT_EQ(window.cxButton1->text().toStdString(), "Přerušit");

    // The download window becomes a child of this widget, which is how the test finds it after the
    // call.
    QWidget owner;
    EXPECT_TRUE(StahniSoubor(t.ctx, &owner, url("/size/5000/reinstalace/zIvuz_Demo.bak"), t.dir.file("a.bak")));
    // Released once pending events are handled; until then it shows the file's name.
    const auto released = owner.findChildren<TFrm_http *>();
    ASSERT_EQ(released.size(), 1);
    // The name is the last part of the address, not of the target: the file is saved as a.bak, yet
    // the label shows zIvuz_Demo.bak.
    EXPECT_EQ(released.front()->L_Soubor->text().toStdString(), "zIvuz_Demo.bak");
    EXPECT_EQ(std::filesystem::file_size(t.dir.file("a.bak")), 5000u);
    EXPECT_TRUE(messages().empty());
}

TEST_F(HttpDownloadWindowTest, WithoutAnnouncedSizeTheBarStaysAtZero)
{
    TFrm_http window(t.ctx, nullptr);
    const std::vector<int> positions = positionsOf(window, "/nosize/400000");
    EXPECT_TRUE(window.JeOK());
    // 0 means that no size was announced, so there is no total to work out a percentage from.
    EXPECT_EQ(window.FCelkem, 0u);
    EXPECT_TRUE(positions.empty()) << positions.size();
    EXPECT_EQ(window.Progress->value(), 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HttpDownloadWindowTest, WithAnnouncedSizeTheBarEndsAtHundred)
{
    TFrm_http window(t.ctx, nullptr);
    const std::vector<int> positions = positionsOf(window, "/size/400000");
    EXPECT_TRUE(window.JeOK());
    EXPECT_EQ(window.FCelkem, 400000u);
    // Stops the test here when nothing was recorded, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 100);
}

TEST_F(HttpDownloadWindowTest, ConfirmedCancelBreaksTheTransferAndKeepsNoFile)
{
    TFrm_http window(t.ctx, nullptr);
    // The answer is queued beforehand, since the question comes up while Stahuj() is still
    // running.
    t.ui.answerNext(mrYes);
    // Clicked from the window's own event processing once the transfer runs (the size has
    // been announced): a fixed delay raced the server's first answer on a loaded machine.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (window.FCelkem == 0)
            return;
        // Stopped before the click, so that later event processing cannot click again and add a
        // further question to the two messages expected below.
        poll.stop();
        window.cxButton1->click();
    });
    poll.start(10);

    window.setOdkud(url("/endless"));
    window.setKam(t.dir.file("zIvuz_Demo.bak"));
    window.Stahuj();

    EXPECT_FALSE(window.JeOK());
    EXPECT_TRUE(window.fPreruseno);
    // 5 GiB is 5368709120, above the 32-bit limit of 4294967295, so the total has to be held in a
    // wider type. The ull suffix keeps the product itself from overflowing int.
    EXPECT_EQ(window.FCelkem, 5ull * 1024 * 1024 * 1024);
    ASSERT_EQ(t.ui.messages.size(), 2u);
    EXPECT_EQ(t.ui.messages[0].text, "Opravdu přerušit stahování souboru ?");
    EXPECT_EQ(t.ui.messages[0].type, MsgDlgType::Warning);
    EXPECT_THAT(t.ui.messages[0].buttons, ElementsAre(MsgDlgBtnVl::mbYesVl, MsgDlgBtnVl::mbNoVl));
    EXPECT_EQ(t.ui.messages[1].text, "Chyba při stahování Stahování bylo přerušeno");
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("zIvuz_Demo.bak")));
}

TEST_F(HttpDownloadWindowTest, ErrorStatusAndMissingFolderAreShownAndFail)
{
    EXPECT_FALSE(StahniSoubor(t.ctx, nullptr, url("/status/404"), t.dir.file("a.bak")));
    EXPECT_FALSE(std::filesystem::exists(t.dir.file("a.bak")));
    // The folder chybi does not exist and is not created; the download fails with the message
    // about the file that cannot be written.
    EXPECT_FALSE(StahniSoubor(t.ctx, nullptr, url("/size/10"), t.dir.file("chybi/a.bak")));
    EXPECT_THAT(messages(), ElementsAre("Chyba při stahování Server odpověděl stavem HTTP 404",
                                        testing::StartsWith("Chyba při stahování Nelze zapsat soubor ")));
}

} // namespace
} // namespace zuna
