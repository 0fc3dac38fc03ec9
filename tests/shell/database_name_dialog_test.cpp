// The database-name dialog: its results.
#include "shell/database_name_dialog.h"

#include "foundation/ui_port.h"
#include "tests/ui/focus_walk.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zuna {
namespace {

// Each test builds the dialog without a modal loop: a click or reject() sets the result, and the
// dialog object is read straight afterwards.
TEST(DatabaseNameDialogTest, OkAndCancelResults)
{
    TFrm_databaze dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Frm_databaze");
    EXPECT_EQ(dialog.size(), QSize(524, 76));
    EXPECT_EQ(dialog.Label1->text().toStdString(), "Název databáze");
    dialog.E_databaze->setText(QStringLiteral("zIvuz_Nova"));
    dialog.B_OK->click();
    EXPECT_EQ(dialog.result(), mrOk);
    EXPECT_EQ(dialog.E_databaze->text().toStdString(), "zIvuz_Nova");

    TFrm_databaze cancelled;
    cancelled.B_Ukoncit->click();
    EXPECT_EQ(cancelled.result(), mrCancel);
    // Qt calls reject() for Escape, so leaving without a button has to give the same result as
    // B_Ukoncit.
    TFrm_databaze closed;
    closed.reject();
    EXPECT_EQ(closed.result(), mrCancel);
}

TEST(DatabaseNameDialogTest, TabOrderFollowsTheLayout)
{
    TFrm_databaze dialog;
    // The walk starts at the edit field, so the expected list begins there.
    EXPECT_EQ(test::tabWalk(dialog, *dialog.E_databaze), (std::vector<std::string>{"E_databaze", "B_OK", "B_Ukoncit"}));
    dialog.hide();
}

} // namespace
} // namespace zuna
