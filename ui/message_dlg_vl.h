// The program's own modal message box: Czech button captions, the product's extra button
// kinds, a title suffix and a caption for the user-defined button.
#pragma once

#include "foundation/ui_port.h"

#include <QDialog>
#include <QString>
#include <QStyle>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;

namespace zuna {

// One button of a dialog.
struct Tlacitko {
    MsgDlgBtnVl Typ = MsgDlgBtnVl::mbOKVl;
    int Width = 0;         // pixels; 0 until measured
    int CisloTlacitka = 0; // the caption's text entry
    QString Nazev;         // component name: prefix + position
    int ModalResult = 0;
};

// Caption, text entry and name prefix of a button kind (its modal result: modalResultOf).
struct ButtonKindInfo {
    const char *caption;
    int textEntry;
    const char *namePrefix;
};

// The icon of a message type; none for the custom type.
std::optional<QStyle::StandardPixmap> messageIcon(MsgDlgType type);

// Info of a kind given by its ordinal; nullptr outside the table.
const ButtonKindInfo *buttonKindInfo(int ordinal);

// The sizes the layout derives from the dialog font's average character.
struct MessageLayoutMetrics {
    int horzMargin = 0;
    int vertMargin = 0;
    int horzSpacing = 0;
    int vertSpacing = 0;
    int buttonHeight = 0;
    int buttonSpacing = 0;
    int minButtonWidth = 0;
};
MessageLayoutMetrics messageLayoutMetrics(int averageCharWidth, int textHeight);

class TMessageForm : public QDialog {
    Q_OBJECT

  public:
    explicit TMessageForm(QWidget *parent = nullptr);

    std::vector<Tlacitko> buttons;
    int helpContext = 0;
    QString helpFile;
    // Opens the help topic; the Help button runs it and keeps the box open.
    std::function<void(int helpContext, const QString &helpFile)> onHelp;

    QPushButton *buttonNamed(const QString &name) const;
    // What a click on the button at index does: Help runs onHelp, the others close.
    void pressButton(int index);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;
};

// Builds the box, not yet shown; the caller shows it modally and frees it.
std::unique_ptr<TMessageForm> CreateMessageDialogVl(const QString &Msg, MsgDlgType DlgType,
                                                    const std::vector<int> &Buttons, const QString &titleSuffix = {},
                                                    const QString &userCaption = {}, bool noAccelerators = false);

// Shows the box at (x, y); a coordinate of 0 or more is applied, both negative centre it.
int MessageDlgPosHelpVl(const QString &Msg, MsgDlgType DlgType, const std::vector<int> &Buttons, int HelpCtx, int X,
                        int Y, const QString &HelpFileName, const QString &titleSuffix = {},
                        const QString &userCaption = {}, bool noAccelerators = false);

// Shows the box centred on the screen and returns the modal result of the button pressed.
int MessageDlgVl(const QString &Msg, MsgDlgType DlgType, const std::vector<int> &Buttons, int HelpCtx,
                 const QString &titleSuffix = {}, const QString &userCaption = {}, bool noAccelerators = false);
int MessageDlgVl(const QString &Msg, MsgDlgType DlgType, const std::vector<MsgDlgBtnVl> &Buttons, int HelpCtx,
                 const QString &titleSuffix = {}, const QString &userCaption = {}, bool noAccelerators = false);

std::vector<int> buttonOrdinals(const std::vector<MsgDlgBtnVl> &buttons);

} // namespace zuna
