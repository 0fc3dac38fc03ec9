// The administrator login against the fake server: the three error messages, the version
// refusal, the silent login, the closing rule and the main window's prihlaseni.
#include "shell/login_dialog.h"

#include "database/connection_routines.h"
#include "database/odbc/odbc_connection.h"
#include "shell/main_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/local_servers.h"
#include "tests/support/test_context.h"
#include "tests/ui/focus_walk.h"
#include "ui/k_edit.h"
#include "ui/zuna_skin.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace zuna {
namespace {

using test::FakeSqlServer;
using test::TestContext;

// The fake server is declared before the context because the context's constructor takes the
// address of the server's factory. Members are built in declaration order and destroyed in
// reverse, so the connections held by the context go while the server still exists. Tests prepare
// the server or the settings first and build the dialog afterwards.
class LoginFixture : public testing::Test {
  protected:
    LoginFixture() : t(&server.factory()) {}

    // Returns the texts in the order they were shown. Comparing the whole vector checks the number
    // of messages as well, so a second, unexpected message fails the test too.
    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> texts;
        for (const MessageRequest &request : t.ui.messages)
            texts.push_back(request.text);
        return texts;
    }

    // The pointer is tested first, so a run that has not created a master connection counts as not
    // connected instead of being dereferenced.
    bool masterConnected() const { return t.ctx.state.ADC_master && t.ctx.state.ADC_master->connected(); }

    FakeSqlServer server;
    TestContext t;
};

// One refused login: the errors in the order the driver reports them, and the exact text the user
// must see.
struct FailureCase {
    std::vector<DbError> errors;
    const char *message;
};

class LoginFailureTest : public LoginFixture, public testing::WithParamInterface<FailureCase> {};

// The last error whose native number is not zero decides the message. 18456 and 4060 have their
// own texts; another number gives the general text followed by that error and its number. When no
// error has a number, the texts of all of them are listed and the end reads "/0".
TEST_P(LoginFailureTest, MessageFollowsTheLastNumberedError)
{
    const FailureCase &c = GetParam();
    server.refuseLogin(c.errors);
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.ED_Password->setText(QStringLiteral("Heslo;1"));
    dialog.B_OKClick();

    EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(dialog.FPrihlaseni());
    // Result 0 means that neither OK nor closing has finished the dialog.
    EXPECT_EQ(dialog.result(), 0); // still open for another attempt
    EXPECT_FALSE(masterConnected());
    // The log must show the connection string that was tried but not the password typed into it.
    // The errors are logged one by one as text/number, including those the message leaves out.
    const std::string log = t.runLog();
    EXPECT_NE(log.find("]ConnectionString="), std::string::npos);
    EXPECT_EQ(log.find("Heslo;1"), std::string::npos);
    for (const DbError &error : c.errors)
        EXPECT_NE(log.find("]" + error.message + "/" + std::to_string(error.native) + " "), std::string::npos);
}

// The second case has 18456 followed by 4060, and the later number wins. In the last case "Timeout
// expired" has number 0 and is dropped, so the message names just "Server does not exist/17". The
// order of the rows is tied to the names in failureName.
const FailureCase kFailureCases[] = {
    {{{"Login failed for user 'sa'.", 18456, "28000"}}, "Špatné jméno nebo heslo"},
    {{{"Login failed for user 'sa'.", 18456, "28000"}, {"Cannot open database \"master\"", 4060, "42000"}},
     "Nelze otevřít databázi \"master\""},
    {{{"Server does not exist", 17, "08001"}}, "Pokus připojit databázi byl neúspěšný\r\nServer does not exist/17"},
    {{{"Timeout expired", 0, "HYT00"}, {"Unable to connect", 0, "08001"}},
     "Pokus připojit databázi byl neúspěšný\r\nTimeout expired\r\nUnable to connect/0"},
    {{{"Timeout expired", 0, "HYT00"}, {"Server does not exist", 17, "08001"}},
     "Pokus připojit databázi byl neúspěšný\r\nServer does not exist/17"},
};

std::string failureName(const testing::TestParamInfo<FailureCase> &info)
{
    // Names are matched to kFailureCases by position, so a row added, removed or moved there needs
    // the same change here; an index beyond this list would read outside the array.
    static const char *const kNames[] = {"WrongPassword", "UnknownDatabase", "OtherError", "NoNumber",
                                         "NumberAfterNone"};
    return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Errors, LoginFailureTest, testing::ValuesIn(kFailureCases), failureName);

// A server that accepts the connection and never answers, through the real driver: no
// error carries a number, and the message names what the driver said.
TEST(LoginDriverTest, SilentServerMessageCarriesTheDriversText)
{
    // A plain TEST is used because LoginFixture would connect through the fake server. The
    // listener and the driver's factory are declared before the context and the dialog, so they
    // outlive both.
    const test::SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    OdbcConnectionFactory driver(1);
    TestContext t(&driver);
    TFrm_SRV_PASSWORD dialog(t.ctx);
    // SQL Server addresses put the port after a comma, which lets the dialog reach the listener on
    // whatever port it was given.
    dialog.E_Server->setText(QStringLiteral("127.0.0.1,%1").arg(silent.port()));
    dialog.ED_Password->setText(QStringLiteral("Heslo;1"));
    dialog.B_OKClick();
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(t.ui.messages.size(), 1u);
    const std::string &message = t.ui.messages[0].text;
    // FreeTDS says "Timeout expired" (HYT00), then "Unable to connect to data source".
    EXPECT_EQ(message, "Pokus připojit databázi byl neúspěšný\r\n[FreeTDS][SQL Server]Timeout expired\r\n"
                       "[FreeTDS][SQL Server]Unable to connect to data source/0");
    EXPECT_FALSE(dialog.FPrihlaseni());
}

// The driver may repeat the password inside its own error text, so the masking has to cover that
// text as well as the connection string. The seven characters of "Heslo;1" become five asterisks,
// so the mask does not give away the length. The message and the log must agree.
TEST_F(LoginFixture, DriverTextsQuotingThePasswordAreMasked)
{
    server.refuseLogin({{"Invalid value 'Heslo;1' in the connection", 17, "08001"}});
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.ED_Password->setText(QStringLiteral("Heslo;1"));
    dialog.B_OKClick();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{
                                  "Pokus připojit databázi byl neúspěšný\r\nInvalid value '*****' in the connection/17"});
    EXPECT_EQ(t.runLog().find("Heslo;1"), std::string::npos);
    EXPECT_NE(t.runLog().find("]Invalid value '*****' in the connection/17 "), std::string::npos);
}

struct VersionCase {
    const char *version;
    bool accepted;
};

class LoginVersionTest : public LoginFixture, public testing::WithParamInterface<VersionCase> {};

// The version is known only after a connection has been opened. A refusal therefore has to close
// it again, leave the dialog open with result 0 and show one message; an accepted server ends the
// dialog with mrOk and no message.
TEST_P(LoginVersionTest, OlderServersAreRefused)
{
    const VersionCase &c = GetParam();
    server.setServerVersion(c.version);
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.B_OKClick();
    EXPECT_EQ(dialog.FPrihlaseni(), c.accepted);
    EXPECT_EQ(masterConnected(), c.accepted);
    EXPECT_EQ(dialog.result(), c.accepted ? mrOk : 0);
    if (c.accepted)
        EXPECT_TRUE(t.ui.messages.empty());
    else
        EXPECT_EQ(messageTexts(),
                  std::vector<std::string>{"Server na který se chcete přihlásit není podporován IS ZUNA"});
}

// The boundary lies between 10.50 and 11.00. "9.00.1399" would sort after "11.00.2100" as text, so
// this row requires the major version to be compared as a number. "16" has no dots and must still
// be read.
const VersionCase kVersionCases[] = {
    {"10.50.6000", false}, {"9.00.1399", false}, {"11.00.2100", true}, {"15.00.2000", true}, {"16", true},
};

std::string versionName(const testing::TestParamInfo<VersionCase> &info)
{
    // Parameter names in googletest may not contain dots, so "10.50.6000" becomes "V10_50_6000".
    std::string name = std::string("V") + info.param.version;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Versions, LoginVersionTest, testing::ValuesIn(kVersionCases), versionName);

TEST_F(LoginFixture, CreationDefaults)
{
    // The settings are written before the dialog is built, because the server field is filled
    // during construction.
    t.setIni("[SQL]\r\nSERVER=srv\\KORVEN\r\n");
    TFrm_SRV_PASSWORD dialog(t.ctx);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Heslo pro správce");
    EXPECT_EQ(dialog.size(), QSize(416, 180));
    EXPECT_EQ(dialog.E_Server->text().toStdString(), "srv\\KORVEN");
    EXPECT_EQ(dialog.E_Jmeno->text().toStdString(), "sa");
    EXPECT_EQ(dialog.ED_Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.ED_Password->ColorOnFocus(), QColor(204, 255, 255));
    EXPECT_FALSE(dialog.Ch_Autentifikace->isChecked());
    // The dialog is not shown in this test, so isVisible would be false for every child. isHidden
    // tells whether the panel itself was hidden.
    EXPECT_TRUE(dialog.Panel_Database->isHidden());
    EXPECT_EQ(dialog.E_DB->text().toStdString(), "zIvuz_");
}

TEST_F(LoginFixture, PasswordShowsAsterisksUnderTheSkin)
{
    // setStyle does not take ownership, so the style is declared before the dialog and is
    // destroyed after it.
    ZunaStyle skin;
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.ED_Password->setStyle(&skin);
    dialog.ED_Password->setText(QStringLiteral("Tajné;1"));
    // Qt asks the style for the password character, hence the check with the skin set. "Tajné;1"
    // has seven characters and gives seven asterisks, although the accented letter takes two bytes
    // in UTF-8.
    EXPECT_EQ(dialog.ED_Password->displayText().toStdString(), "*******");
    EXPECT_EQ(dialog.ED_Password->paintedText().toStdString(), "*******");
}

TEST_F(LoginFixture, TabOrderAndButtonSpacing)
{
    TFrm_SRV_PASSWORD dialog(t.ctx);
    EXPECT_EQ(test::tabWalk(dialog, *dialog.E_Server),
              (std::vector<std::string>{"E_Server", "E_Jmeno", "ED_Password", "B_OK", "B_Cancel"}));
    // QRect::right is the last pixel inside the rectangle, x + width - 1, so one more is
    // subtracted to get the gap. With OK at x 100 and 75 wide, right is 174, and Cancel at 185
    // gives 185 - 174 - 1 = 10.
    EXPECT_EQ(dialog.B_Cancel->x() - dialog.B_OK->geometry().right() - 1, 10);
    dialog.hide();
}

// Spaces around a server or login name are typing slips, but in a password they can be part of it,
// so " p w " must arrive unchanged. The trimmed server is also what goes into the settings file,
// and the connection itself is opened to master.
TEST_F(LoginFixture, ValuesAreTrimmedExceptThePassword)
{
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.E_Server->setText(QStringLiteral("  srv  "));
    dialog.E_Jmeno->setText(QStringLiteral(" admin "));
    dialog.ED_Password->setText(QStringLiteral(" p w "));
    dialog.B_OKClick();
    EXPECT_EQ(t.ctx.state.FServer, "srv");
    EXPECT_EQ(t.ctx.state.FJmeno, "admin");
    EXPECT_EQ(t.ctx.state.FPassword, " p w ");
    EXPECT_EQ(t.ctx.state.FInstal_user, kSqlServerLogin);
    EXPECT_EQ(test::readFile(t.ctx.state.settingsPath).find("SERVER=srv") != std::string::npos, true);
    EXPECT_TRUE(masterConnected());
    EXPECT_EQ(connectionStringValue(t.ctx.state.ADC_master->connectionString(), "Database"), "master");
}

const std::string kServerRefused =
    "Název serveru nesmí obsahovat konec řádku, tabulátor ani jiný řídicí znak. Vložený text nebyl převzat.";

// A pasted server text with line breaks would write lines nobody chose into setupzuna.ini
// (BEZRESTORE=1 skipped the next restore): refused as it is pasted, the field keeps its text.
TEST_F(LoginFixture, ServerTextWithControlCharactersIsRefusedAtEntry)
{
    // Besides the ASCII breaks and the tab, the list has U+2028 and U+0085, which are line breaks
    // too. U+2028 is a separator and not a control character in Unicode, so a test for control
    // characters alone would let it through.
    const QString pasted[] = {QStringLiteral("127.0.0.1,36107\nBEZRESTORE=1\nRei_DATABAZE=zIvuz_Beta"),
                              QStringLiteral("srv\r\n[AUTOSTART]"), QStringLiteral("a\tb"), QString(QChar(0x2028)),
                              QStringLiteral("x") + QChar(0x85), QStringLiteral("x") + QChar(1)};
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.E_Server->setText(QStringLiteral("srv"));
    for (const QString &text : pasted) {
        // Cleared in each round, so that exactly one message per paste is expected.
        t.ui.messages.clear();
        QApplication::clipboard()->setText(text);
        // With everything selected, an accepted paste would replace "srv" completely, so the
        // unchanged text proves the refusal.
        dialog.E_Server->selectAll();
        dialog.E_Server->paste();
        EXPECT_EQ(dialog.E_Server->text(), QStringLiteral("srv")) << text.toStdString();
        EXPECT_EQ(messageTexts(), std::vector<std::string>{kServerRefused}) << text.toStdString();
    }
    // The counterpart: accented letters, a hyphen and the comma before a port are ordinary server
    // text and must pass without a message.
    t.ui.messages.clear();
    QApplication::clipboard()->setText(QStringLiteral("Server-Účetní,1433"));
    dialog.E_Server->selectAll();
    dialog.E_Server->paste();
    EXPECT_EQ(dialog.E_Server->text(), QStringLiteral("Server-Účetní,1433"));
    EXPECT_TRUE(t.ui.messages.empty());
}

TEST_F(LoginFixture, ServerWithAControlCharacterIsNeitherStoredNorUsed)
{
    TFrm_SRV_PASSWORD dialog(t.ctx);
    // setText does not go through the paste that the previous test refuses, so here the character
    // gets into the field and OK has to check the value again.
    dialog.E_Server->setText(QStringLiteral("srv\x01x"));
    dialog.B_OKClick();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{kServerRefused});
    EXPECT_FALSE(masterConnected());
    // No settings were written by this test, so a file found here would have been created by the
    // dialog.
    EXPECT_FALSE(std::filesystem::exists(t.ctx.state.settingsPath));
}

// A value the driver cannot carry is refused unsent; the dialog says so, not "/0" and not
// the error of an earlier attempt.
TEST_F(LoginFixture, ValueTheDriverCannotCarryShowsTheRefusalItself)
{
    // The refusal stays set for the whole test. If a later attempt reached the server, the message
    // would again be "Server does not exist/17".
    server.refuseLogin({{"Server does not exist", 17, "08001"}});
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.ED_Password->setText(QStringLiteral("heslo"));
    dialog.B_OKClick();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Pokus připojit databázi byl neúspěšný\r\nServer does not exist/17"});

    t.ui.messages.clear();
    // A value in braces ends at "}" in a connection string, so this text would cut the password
    // short and place another Database behind it.
    dialog.ED_Password->setText(QStringLiteral("secret};Database={msdb"));
    dialog.B_OKClick();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{kRefusedConnectionText});
    EXPECT_FALSE(dialog.FPrihlaseni());

    t.ui.messages.clear();
    // The silent login takes its password from the run's state and not from a field, so the same
    // rule has to hold on this second path.
    t.ctx.state.FPassword = "x};y";
    TFrm_SRV_PASSWORD silent(t.ctx);
    silent.prihlaseni();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{kRefusedConnectionText});
    EXPECT_FALSE(silent.FPrihlaseni());
}

TEST_F(LoginFixture, ConfirmingTheSameServerLeavesTheSettingsFileAlone)
{
    // The spaces around the key and value and the remark line would be lost or changed if the line
    // were written again. The field shows the trimmed "srv", which must count as the same server.
    const std::string ini = "[SQL]\r\n SERVER = srv \r\n; poznámka\r\n";
    t.setIni(ini);
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.B_OKClick();
    EXPECT_EQ(test::readFile(t.ctx.state.settingsPath), ini);
}

TEST_F(LoginFixture, WindowsAuthenticationGreysTheCredentials)
{
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.ED_Password->setText(QStringLiteral("typed"));
    // The name field is disabled, while the password field becomes read-only and grey and keeps
    // its text. Unticking the box has to undo both.
    dialog.Ch_Autentifikace->setChecked(true);
    EXPECT_FALSE(dialog.E_Jmeno->isEnabled());
    EXPECT_TRUE(dialog.ED_Password->isReadOnly());
    EXPECT_EQ(dialog.ED_Password->color(), QColor(216, 216, 216));
    dialog.B_OKClick();
    EXPECT_EQ(t.ctx.state.FInstal_user, kWindowsAuthentication);
    EXPECT_EQ(t.ctx.state.FPassword, "typed"); // kept, but not sent
    const std::string cs = t.ctx.state.ADC_master->connectionString();
    EXPECT_EQ(connectionStringValue(cs, "PWD"), "");
    EXPECT_EQ(connectionStringValue(cs, "UID"), "");
    dialog.Ch_Autentifikace->setChecked(false);
    EXPECT_TRUE(dialog.E_Jmeno->isEnabled());
    EXPECT_FALSE(dialog.ED_Password->isReadOnly());
}

TEST_F(LoginFixture, ClosingAfterAFailedAttemptAborts)
{
    server.refuseLogin({{"Login failed", 18456, "28000"}});
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.B_OKClick();
    // QDialog's own reject sets result 0, the same value as a dialog still open, so the login
    // dialog has to report mrAbort itself.
    dialog.reject(); // the window's close button or Esc
    EXPECT_EQ(dialog.result(), mrAbort);
}

// The typed password is compared with the stored one without regard to case, so "tAJNE" matches
// "Tajne". The notice changes nothing else: closing still ends with mrAbort.
TEST_F(LoginFixture, ReferencePasswordNoticeAtClosing)
{
    test::writeFile(t.ctx.state.localSettingsPath, "[ADMIN]\r\nReferencePassword=Tajne\r\n");
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.ED_Password->setText(QStringLiteral("tAJNE"));
    dialog.B_CancelClick();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Správné heslo správce"});
    EXPECT_EQ(t.ui.messages[0].type, MsgDlgType::Information); // good news, no warning
    EXPECT_EQ(dialog.result(), mrAbort);

    TFrm_SRV_PASSWORD other(t.ctx);
    other.ED_Password->setText(QStringLiteral("jine"));
    other.B_CancelClick();
    // The messages were not cleared, so a count of one means that the second dialog, with a
    // different password, added none.
    EXPECT_EQ(t.ui.messages.size(), 1u);
}

// Without the key there is nothing to compare the typed text with, so closing stays quiet and the
// log line is the sign that the check was off.
TEST_F(LoginFixture, MissingReferencePasswordSwitchesTheNoticeOff)
{
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.ED_Password->setText(QString());
    dialog.B_CancelClick();
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_NE(t.runLog().find("]Nastavení [ADMIN] ReferencePassword chybí: kontrola hesla správce je vypnuta "),
              std::string::npos);
}

TEST_F(LoginFixture, EnterMovesToTheNextFieldAndPressesButtons)
{
    TFrm_SRV_PASSWORD dialog(t.ctx);
    // hasFocus is true only in an active window, so the dialog is shown, activated and the pending
    // events are handled before the key is sent.
    dialog.show();
    dialog.activateWindow();
    dialog.E_Server->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog.E_Server, &enter);
    EXPECT_TRUE(dialog.E_Jmeno->hasFocus());
    dialog.B_Cancel->setFocus(Qt::OtherFocusReason);
    // sendEvent delivers at once, so the result can be read on the next line without running the
    // event loop.
    QApplication::sendEvent(dialog.B_Cancel, &enter);
    EXPECT_EQ(dialog.result(), mrAbort);
    EXPECT_FALSE(dialog.isVisible());
}

// The credentials are put into the state before the dialog is built and no field is touched. The
// values found in the connection string therefore come from the state.
TEST_F(LoginFixture, SilentLoginUsesTheRunsCredentials)
{
    t.ctx.state.FServer = "srv";
    t.ctx.state.FJmeno = "sa";
    t.ctx.state.FPassword = "heslo";
    TFrm_SRV_PASSWORD dialog(t.ctx);
    dialog.prihlaseni();
    EXPECT_TRUE(dialog.FPrihlaseni());
    EXPECT_TRUE(masterConnected());
    EXPECT_TRUE(t.ui.messages.empty());
    const std::string cs = t.ctx.state.ADC_master->connectionString();
    EXPECT_EQ(connectionStringValue(cs, "PWD"), "heslo");
    EXPECT_EQ(connectionStringValue(cs, "Server"), "srv");
}

// The silent login has its own wording for a wrong password, different from the one shown after
// OK, and it does not log the connection string.
TEST_F(LoginFixture, SilentLoginFailureAndVersionRefusal)
{
    server.refuseLogin({{"Login failed", 18456, "28000"}});
    TFrm_SRV_PASSWORD refused(t.ctx);
    refused.prihlaseni();
    EXPECT_FALSE(refused.FPrihlaseni());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Nesprávné heslo nebo jméno"});
    EXPECT_EQ(t.runLog().find("ConnectionString="), std::string::npos);

    // An empty list lifts the refusal. Otherwise the login would fail before the version is read,
    // and the version check would not be reached.
    server.refuseLogin({});
    server.setServerVersion("10.00.1600");
    t.ui.messages.clear();
    TFrm_SRV_PASSWORD old(t.ctx);
    old.prihlaseni();
    EXPECT_FALSE(old.FPrihlaseni());
    EXPECT_FALSE(masterConnected());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Server na který se chcete přihlásit není podporován IS ZUNA"});
}

// The main window's prihlaseni with the dialog it opens.
class WindowLoginTest : public MainWindowFixture {
  protected:
    // Acts on the login dialog once it is shown modally.
    static void whenDialogShown(std::function<void(TFrm_SRV_PASSWORD &)> action)
    {
        // Must be queued before prihlaseni is called: that call blocks in the dialog's modal loop,
        // and the timer fires inside that loop. The action is captured by value because it runs
        // after this function has returned.
        QTimer::singleShot(0, [action] {
            auto *dialog = qobject_cast<TFrm_SRV_PASSWORD *>(QApplication::activeModalWidget());
            // Leaves the lambda when no login dialog is open, so the action is not run on a null
            // pointer.
            ASSERT_NE(dialog, nullptr);
            action(*dialog);
        });
    }
};

TEST_F(WindowLoginTest, InteractiveLoginShowsTheServer)
{
    TFrm_srvMain &w = create();
    whenDialogShown([](TFrm_SRV_PASSWORD &dialog) {
        dialog.E_Server->setText(QStringLiteral("srv"));
        dialog.ED_Password->setText(QStringLiteral("heslo"));
        dialog.B_OK->click();
    });
    EXPECT_TRUE(w.prihlaseni());
    EXPECT_EQ(w.L_verze->text().toStdString(), "15.00.2000");
    EXPECT_FALSE(w.L_NazevSQL->text().isEmpty());

    // The number of successful opens is kept to show that the second call reuses the connection.
    // No action is queued for it, since no dialog is expected.
    const int opens = server.opensSucceeded();
    EXPECT_TRUE(w.prihlaseni()); // already connected: no dialog
    EXPECT_EQ(server.opensSucceeded(), opens);
}

// An old server is refused after connecting; giving up then leaves no server in the panel.
TEST_F(WindowLoginTest, RefusedLoginLeavesThePanelEmpty)
{
    server.setServerVersion("10.50.6000");
    TFrm_srvMain &w = create();
    whenDialogShown([](TFrm_SRV_PASSWORD &dialog) {
        dialog.E_Server->setText(QStringLiteral("stary-server"));
        // The refused OK leaves the dialog open, so Cancel can be pressed in the same action; it
        // is what ends the modal loop.
        dialog.B_OK->click();
        dialog.B_Cancel->click();
    });
    EXPECT_FALSE(w.prihlaseni());
    EXPECT_EQ(messages, std::vector<std::string>{"Server na který se chcete přihlásit není podporován IS ZUNA"});
    for (QLabel *label : {w.L_NazevSQL, w.L_verze, w.L_Nazevsqlx, w.L_verzex})
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
}

TEST_F(WindowLoginTest, GivingUpReturnsFalse)
{
    TFrm_srvMain &w = create();
    whenDialogShown([](TFrm_SRV_PASSWORD &dialog) { dialog.B_Cancel->click(); });
    EXPECT_FALSE(w.prihlaseni());
}

TEST_F(WindowLoginTest, ProductStartedModeLogsInSilentlyAndTurnsAutomatic)
{
    // The login is made to fail so that the true returned below cannot come from a success.
    // FAutoStart is checked before and after, because prihlaseni itself switches it on.
    server.refuseLogin({{"Login failed", 18456, "28000"}});
    TFrm_srvMain &w = create({"/ZUNASTART", "heslo", "zIvuz_A"});
    EXPECT_FALSE(w.state().FAutoStart);
    EXPECT_TRUE(w.prihlaseni()); // whatever the outcome
    EXPECT_TRUE(w.state().FAutoStart);
    EXPECT_EQ(messages, std::vector<std::string>{"Nesprávné heslo nebo jméno"});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace zuna
