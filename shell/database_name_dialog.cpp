// The database-name dialog.
#include "shell/database_name_dialog.h"

#include "foundation/ui_port.h"
#include "ui/qt_text.h"
#include "ui/screen_placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zuna {

// Asks for one database name in a fixed-size window with a label, an edit field and two buttons in
// a row. Both buttons and reject() end in done() with mrOk or mrCancel, so the caller compares the
// result of exec() with mrOk and then reads E_databaze while the dialog object still exists.
TFrm_databaze::TFrm_databaze(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_databaze"));
    setWindowTitle(QStringLiteral("Frm_databaze"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(524, 76);

    Label1 = new QLabel(toQ("Název databáze"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    E_databaze = new QLineEdit(this);
    E_databaze->setObjectName(QStringLiteral("E_databaze"));
    B_OK = new QPushButton(QStringLiteral("OK"), this);
    B_OK->setObjectName(QStringLiteral("B_OK"));
    // Enter in the edit field presses this button.
    B_OK->setDefault(true);
    B_Ukoncit = new QPushButton(toQ("Ukončit"), this);
    B_Ukoncit->setObjectName(QStringLiteral("B_Ukoncit"));
    connect(B_OK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(B_Ukoncit, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(10);
    layout->addWidget(Label1);
    layout->addWidget(E_databaze, 1);
    layout->addWidget(B_OK);
    layout->addWidget(B_Ukoncit);
    centreOnScreen(*this);
}

void TFrm_databaze::reject()
{
    // QDialog::reject() would finish with QDialog::Rejected; done(mrCancel) gives the same result
    // as B_Ukoncit.
    done(mrCancel);
}

} // namespace zuna
