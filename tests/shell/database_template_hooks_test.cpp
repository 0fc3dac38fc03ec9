// The "Založení…" buttons on the main window: the template downloaded through the download
// window, and a second click while that download runs.
#include "shell/database_template_hooks.h"

#include "engine/copies/database_template.h"
#include "shell/http_download_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/local_servers.h"

#include <QPushButton>
#include <QTimer>

#include <gmock/gmock.h>

namespace zuna {
namespace {

using test::FakeAnswer;
using testing::Contains;

// Runs real downloads from a local HTTP server and lets the restore that follows reach a fake SQL
// server. createSignedIn() prepares this in order: the settings file with the download address,
// the hooks, the window, then an open master connection and the answers to its messages. The tests
// click and then compare the recorded RESTORE statements, the message texts and the files left in
// the folder.
class DatabaseTemplateHooksTest : public MainWindowFixture {
  protected:
    TFrm_srvMain &createSignedIn(const std::string &downloadPath)
    {
        requireHttpServer();
        test::writeFile(folder.file("setupzuna.local.ini"),
                        "[DOWNLOAD]\r\nDownloadHost=http://127.0.0.1:" + std::to_string(http.port()) + downloadPath +
                            "\r\n");
        // The hooks go in before create() builds the window. The handlers handed back have no
        // button here, so a test calls them directly.
        unbound = addDatabaseTemplateHooks(hooks);
        TFrm_srvMain &w = create();
        w.state().ADC_master = server.factory().create();
        w.state().ADC_master->setConnectionString("Driver={FreeTDS};Server={s};Database={master};UID={sa};PWD={x}");
        EXPECT_TRUE(w.state().ADC_master->open());
        server.onExact(kDataFolderSql, FakeAnswer::table(std::vector<std::string>{"folder"}, {{"C:\\DATA\\"}}));
        // A text starting with "Opravdu" is a question and gets Yes, other messages get OK; the
        // question about breaking off a download is thereby confirmed.
        w.uiPort().setMessageHandler([this](const MessageRequest &request) {
            messages.push_back(request.text);
            return static_cast<int>(request.text.starts_with("Opravdu") ? mrYes : mrOk);
        });
        return w;
    }
    // ASSERT_NE needs a function returning void, and createSignedIn() returns a reference, so the
    // check has its own method.
    void requireHttpServer() { ASSERT_NE(http.port(), 0) << "the test HTTP server did not start"; }
    std::vector<std::string> restores() const { return test::startingWith(server.sqlTexts(), "RESTORE"); }

    test::ScriptServer http{ZUNA_TEST_SCRIPT_DIR, "file_server.py", {}};
    UnboundTemplateHandlers unbound;
};

TEST_F(DatabaseTemplateHooksTest, DownloadedTemplateIsRestoredAndKept)
{
    TFrm_srvMain &w = createSignedIn("/size/5000");

    // The click returns after the download and the restore have ended, so the checks below need no
    // waiting.
    w.B_ZalozNoveDemo->click();

    EXPECT_THAT(restores(), testing::ElementsAre(testing::StartsWith("RESTORE DATABASE [zIvuz_Demo] FROM DISK = N'")));
    EXPECT_THAT(messages, Contains("Databáze zIvuz_Demo založena "));
    EXPECT_EQ(std::filesystem::file_size(folder.file("zIvuz_Demo.bak")), 5000u);
}

TEST_F(DatabaseTemplateHooksTest, UnboundHandlersUseTheZemTemplateAndTheReinstallButton)
{
    TFrm_srvMain &w = createSignedIn("/size/700");

    unbound.BitBtn5Click(w);
    unbound.B_INSTAL1Click(w);

    EXPECT_THAT(restores(), testing::ElementsAre(testing::StartsWith("RESTORE DATABASE [zIvuz_Demo_zem] FROM DISK = N'")));
    EXPECT_EQ(std::filesystem::file_size(folder.file("zIvuz_Demo_zem.bak")), 700u);
    EXPECT_THAT(calls, testing::ElementsAre("B_InstalClick"));
}

TEST_F(DatabaseTemplateHooksTest, SecondClickDuringTheDownloadStartsNothing)
{
    TFrm_srvMain &w = createSignedIn("/endless");
    std::size_t windowsDuringSecondClick = 0;
    // The first click stays inside the running download, whose event processing lets this timer
    // fire. The two further clicks therefore arrive while the first is unfinished.
    QTimer::singleShot(200, &w, [&] {
        w.B_ZalozNoveDemo->click();
        w.B_ZalozDemo->click();
        const auto downloads = w.findChildren<TFrm_http *>();
        // Counted before the cancel; a second download would have made it 2.
        windowsDuringSecondClick = downloads.size();
        if (!downloads.isEmpty())
            downloads.front()->cxButton1->click();
    });

    w.B_ZalozNoveDemo->click();

    EXPECT_EQ(windowsDuringSecondClick, 1u);
    EXPECT_THAT(messages, Contains("Opravdu přerušit stahování souboru ?"));
    EXPECT_THAT(messages, Contains("Chyba při stahování Stahování bylo přerušeno"));
    EXPECT_TRUE(restores().empty());
    EXPECT_FALSE(std::filesystem::exists(folder.file("zIvuz_Demo.bak")));
}

} // namespace
} // namespace zuna
