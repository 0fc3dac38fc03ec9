// The main window's design: the left panel and the pages of PageInstal.
#include "shell/main_window.h"

#include "shell/logo_widget.h"
#include "ui/elided_label.h"
#include "ui/qt_text.h"
#include "ui/zuna_skin.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuna {

namespace {

// Builds the main window's widgets in code and fills the window's public component pointers; it
// connects no handlers. buildWindow lays a scrolling left panel beside a card that holds
// PageInstal, then calls one build method per page, and each of these returns a finished page for
// the stack to own. The helpers below create the widgets without a parent, and Qt's layouts adopt
// them once they are added to a page or panel. The component pointers are valid only after
// buildWindow has run, so code that uses them has to come later. Object names match the member
// names, and several parts start hidden until other code shows them.
constexpr int kLeftPanelWidth = 280;
// On a narrow screen (a high scale factor) the panel gives the pages room.
constexpr int kNarrowLeftPanelWidth = 240;
constexpr int kNarrowWindowWidth = 1000;
constexpr int kPageMargin = 26;

// Returns the widget it was given with its own type, so creating, naming and assigning to a member
// fit in one expression, as in Ch_backup = named(new QCheckBox(...), "Ch_backup").
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Without a parent the label belongs to nobody until a layout installed on a widget takes it in,
// so each caller has to place it.
QLabel *label(const char *name, const char *text, QWidget *parent = nullptr)
{
    return named(new QLabel(toQ(text), parent), name);
}

// Values of any length (server and database names) elide instead of widening the window.
QLabel *valueLabel(const char *name)
{
    // Created empty. The value arrives later through the member pointer, so the caption beside it
    // stands alone until then.
    QLabel *value = named(new ElidedLabel(Qt::ElideRight), name);
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return value;
}

// A button at least minWidth wide that never gets narrower than its text, whatever text
// it is given later ("Odinstalovat službu"): an explicit minimum width would override the
// text's width and let a crowded row clip it.
class PageButton : public QPushButton {
  public:
    // m_minWidth is a floor for the hints and not a set minimum width, which lets the button grow
    // again each time its text changes.
    PageButton(const QString &text, int minWidth) : QPushButton(text), m_minWidth(minWidth) {}

    // Both hints need the floor: layouts take the preferred width from this one and the least
    // width from minimumSizeHint. Without the second, a crowded row could press the button below
    // minWidth.
    QSize sizeHint() const override { return atLeastMinWidth(QPushButton::sizeHint()); }
    QSize minimumSizeHint() const override { return atLeastMinWidth(QPushButton::minimumSizeHint()); }

  private:
    // The wider of the two wins and the height stays as it is. With a minWidth of 110, a text
    // needing 60 pixels gives 110 and a text needing 180 gives 180.
    QSize atLeastMinWidth(QSize size) const { return {std::max(size.width(), m_minWidth), size.height()}; }

    int m_minWidth;
};

// The pages' stack without height-for-width: Qt would take the preferred height of every
// page's word-wrapped layout as the least height, and scroll where the page shown fits.
class PageStack : public QStackedWidget {
  public:
    bool hasHeightForWidth() const override { return false; }
    // -1 is Qt's answer for a height that does not depend on the width, so it agrees with
    // hasHeightForWidth above. Change the two together.
    int heightForWidth(int) const override { return -1; }
};

// A holder whose layout asks the stack (not its layout) about height-for-width.
QWidget *holding(QWidget *content)
{
    // A scroll area asks its widget's layout directly about height-for-width, which would bypass
    // the overrides in PageStack. With the holder between them, the question goes through the
    // holder's layout to the stack itself.
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return holder;
}

// A minWidth of 0 leaves just the text's own width. The height is an explicit minimum, unlike the
// width, because a single-line caption does not change it when the text changes.
QPushButton *button(const char *name, const char *text, int minHeight = 30, int minWidth = 110)
{
    auto *result = named(new PageButton(toQ(text), minWidth), name);
    result->setMinimumHeight(minHeight);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

// A frameless scroll area over the skin's background: a part of the window that cannot
// shrink any further scrolls instead of pushing the window beyond the screen.
QScrollArea *scrolling(QWidget *content, const char *name)
{
    auto *area = named(new QScrollArea, name);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls; the area follows the focus
    // The content follows the size of the viewport and stops shrinking at its own minimum; only
    // from there on do scroll bars appear.
    area->setWidgetResizable(true);
    // The area takes ownership of the content here. This call also switches the content's
    // autoFillBackground on, so the line that switches it off has to stay after it, or the content
    // would paint over the skin's background.
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

// Cutting in the middle keeps both ends of a path readable, the root and the file name, where
// cutting on the right would lose the file name.
ElidedLabel *pathLabel(const char *name)
{
    auto *path = named(new ElidedLabel(Qt::ElideMiddle), name);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return path;
}

// Headings wrap instead of eliding, so a long one costs height and not width. Callers that want
// another colour change the palette afterwards, as the start page does with skin::kAccent.
QLabel *heading(const QString &text, int pixelSize, const char *name = "")
{
    auto *result = new QLabel(text);
    // With the default empty name the label keeps no object name, so it cannot be found by name;
    // section titles are made this way.
    if (*name)
        result->setObjectName(QString::fromLatin1(name));
    // Only the size and the weight are set on the copy, so the family still comes from the
    // window's font once the label has its parent.
    QFont font = result->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    result->setFont(font);
    QPalette pal = result->palette();
    pal.setColor(QPalette::WindowText, skin::kHeading);
    result->setPalette(pal);
    result->setWordWrap(true);
    return result;
}

// The 4 pixels on top set a section apart from the rows above it, in addition to the layout's own
// spacing.
QLabel *sectionTitle(const char *text)
{
    QLabel *title = heading(toQ(text), 13);
    title->setContentsMargins(0, 4, 0, 0);
    return title;
}

// Turns on word wrap as well as the colour, so a long warning breaks into lines and does not widen
// its panel.
void makeRed(QLabel *target)
{
    QPalette pal = target->palette();
    pal.setColor(QPalette::WindowText, skin::kWarningText);
    target->setPalette(pal);
    target->setWordWrap(true);
}

QFrame *separator()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // A plain frame draws its line in the palette's WindowText colour, which is why the border
    // colour is set on that role below. A raised or sunken shadow would take other palette roles.
    line->setFrameShadow(QFrame::Plain);
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, skin::kPanelBorder);
    line->setPalette(pal);
    return line;
}

// Gives the pages common margins: 26 at the sides, 22 on top and 20 at the bottom, all derived
// from kPageMargin. The layout is installed on the page at once, so whatever is added to it
// becomes the page's child.
QVBoxLayout *pageLayout(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(kPageMargin, kPageMargin - 4, kPageMargin, kPageMargin - 6);
    layout->setSpacing(10);
    return layout;
}

// The stretch between the groups pushes them to opposite edges; with an empty left list the right
// group still ends at the right edge. The row has no parent, so the caller must add it to a
// layout.
QHBoxLayout *buttonRow(std::initializer_list<QWidget *> left, std::initializer_list<QWidget *> right)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    for (QWidget *widget : left)
        row->addWidget(widget);
    row->addStretch(1);
    for (QWidget *widget : right)
        row->addWidget(widget);
    return row;
}

// The minimum height of 56 equals that of the start page's large buttons, so a slot with a bar
// lines up with the button slots in the same grid.
QProgressBar *slotBar(const char *name)
{
    auto *bar = named(new QProgressBar, name);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    bar->setMinimumHeight(56);
    return bar;
}

} // namespace

void TFrm_srvMain::buildWindow()
{
    setObjectName(QStringLiteral("Frm_srvMain"));
    setWindowTitle(toQ("Instalační program"));
    // Set on the window so that the children inherit it; labels and buttons with a font of their
    // own override only the properties they set.
    setFont(QFont(QStringLiteral("Arial"), 9));
    // The window is not shown yet, so Qt holds the resize event back until it is. resizeEvent uses
    // m_leftScroll, which is still null at this line and is set a few lines below.
    resize(1008, 661);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(8);
    m_leftScroll = scrolling(buildLeftPanel(), "Scroll_Left");
    // The panel never scrolls sideways, so its contents have to fit the fixed width. That is why
    // its server, database and path values elide and its long notes wrap.
    m_leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_leftScroll->setFixedWidth(kLeftPanelWidth);
    root->addWidget(m_leftScroll);

    auto *card = new SkinPanel(this, SkinPanel::Kind::Card);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    PageInstal = named(new PageStack, "PageInstal");
    // The nesting from outside in is scroll area, holder, stack and page. A page too tall for the
    // window scrolls inside the card while the left panel stays in place.
    cardLayout->addWidget(scrolling(holding(PageInstal), "Scroll_PageInstal"));
    // The stretch of 1 gives the card the width that the fixed left panel leaves over.
    root->addWidget(card, 1);

    // The first page added becomes the current one, so the window starts on Tab_Uvod unless
    // another page is chosen. The build methods run here in the order of the stack's indexes, 0 to
    // 6.
    PageInstal->addWidget(buildTabUvod());
    PageInstal->addWidget(buildTabVyber());
    PageInstal->addWidget(buildTabUzivatele());
    PageInstal->addWidget(buildTabKrok1());
    PageInstal->addWidget(buildTabUvodzZuna());
    PageInstal->addWidget(buildTabHelpSql2008());
    PageInstal->addWidget(buildTabProgress());
}

void TFrm_srvMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The test is strict: at 999 pixels the panel is 240 wide, at 1000 it is 280. The starting
    // width of 1008 therefore gets the wide panel.
    m_leftScroll->setFixedWidth(width() < kNarrowWindowWidth ? kNarrowLeftPanelWidth : kLeftPanelWidth);
}

QWidget *TFrm_srvMain::buildLeftPanel()
{
    auto *panel = named(new QWidget, "Panel_Left");
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new LogoWidget);
    layout->addWidget(buildPanelOs());
    layout->addWidget(buildPanelInfo());
    // Takes the spare height, so the logo and both panels keep to the top and do not spread out in
    // a tall window.
    layout->addStretch(1);
    return panel;
}

QWidget *TFrm_srvMain::buildPanelOs()
{
    Panel_OS = named(new SkinPanel, "Panel_OS");
    auto *grid = new QGridLayout(Panel_OS);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    L_NazevPocitace = valueLabel("L_NazevPocitace");
    L_64 = valueLabel("L_64");
    L_OS = valueLabel("L_OS");
    grid->addWidget(label("Label_NazevPocitace", "Název počítače:"), 0, 0);
    grid->addWidget(L_NazevPocitace, 0, 1);
    grid->addWidget(label("Label_Procesor", "Procesor:"), 1, 0);
    grid->addWidget(L_64, 1, 1);
    grid->addWidget(label("Label_DruhOS", "Druh OS:"), 2, 0);
    grid->addWidget(L_OS, 2, 1);
    L_WinOS = label("L_WinOS", "");
    L_MSI = label("L_MSI", "");
    L_PowerShell = label("L_PowerShell", "");
    L_Framework = label("L_Framework", "Není nainstalován .Netframework v3.51 SP1.");
    L_Framework1 = label("L_Framework1", "Při instalaci SQL serveru se .NetFramework nainstaluje");
    for (QLabel *line : {L_WinOS, L_MSI, L_PowerShell})
        line->setWordWrap(true);
    makeRed(L_Framework);
    makeRed(L_Framework1);
    L_Framework->hide(); // shown by the .NET Framework check when it is missing
    L_Framework1->hide();
    int row = 3;
    // The lines fill rows 3 to 7, below the three caption and value pairs, and each spans both
    // columns. A hidden line takes up no height, so the panel closes up while the .NET warnings
    // are not shown.
    for (QLabel *line : {L_WinOS, L_MSI, L_PowerShell, L_Framework, L_Framework1})
        grid->addWidget(line, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return Panel_OS;
}

QWidget *TFrm_srvMain::buildPanelInfo()
{
    Panel_Info = named(new SkinPanel, "Panel_Info");
    auto *layout = new QVBoxLayout(Panel_Info);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->setSpacing(3);

    // The caption keeps its own width and the value takes the rest of the row. The lambda copies
    // the layout pointer, and the layout is already installed on Panel_Info, so both widgets
    // become its children.
    auto addPair = [layout](QWidget *caption, QWidget *value) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(caption);
        row->addWidget(value, 1);
        layout->addLayout(row);
    };
    layout->addWidget(sectionTitle("SQL server"));
    L_NazevSQL = valueLabel("L_NazevSQL");
    L_verze = valueLabel("L_verze");
    addPair(label("Label_NazevSQL", "název"), L_NazevSQL);
    addPair(label("Label_VerzeSQL", "verze"), L_verze);

    layout->addWidget(sectionTitle("Databáze"));
    L_NazevDatabaze = valueLabel("L_NazevDatabaze");
    addPair(label("Label_NazevDatabaze", "název"), L_NazevDatabaze);
    Lc_Level = label("Lc_Level", "level ");
    L_level = valueLabel("L_level");
    // A minWidth of 0 replaces the usual 110 to keep the button small in the narrow row. It is
    // hidden at first, which leaves the row's width to L_level.
    B_ZmenaLevel = button("B_ZmenaLevel", "Změna na 120", 24, 0);
    B_ZmenaLevel->hide();
    auto *levelRow = new QHBoxLayout;
    levelRow->addWidget(Lc_Level);
    levelRow->addWidget(L_level, 1);
    levelRow->addWidget(B_ZmenaLevel);
    layout->addLayout(levelRow);

    layout->addWidget(sectionTitle("Log"));
    L_Log = pathLabel("L_Log");
    layout->addWidget(L_Log);
    layout->addSpacing(4);
    Ch_backup = named(new QCheckBox(toQ("Provést zálohu databáze")), "Ch_backup");
    layout->addWidget(Ch_backup);

    Group_Sluzba = named(new QGroupBox(toQ("Služba")), "Group_Sluzba");
    auto *service = new QGridLayout(Group_Sluzba);
    service->setContentsMargins(6, 6, 6, 8);
    service->setVerticalSpacing(4);
    L_serverSluzby = valueLabel("L_serverSluzby");
    service->addWidget(label("Label_ServerSluzby", "Server"), 0, 0);
    service->addWidget(L_serverSluzby, 0, 1, 1, 2);
    E_CestaSluzba = named(new QLineEdit, "E_CestaSluzba");
    B_CestaSluzba = named(new QToolButton, "B_CestaSluzba");
    B_CestaSluzba->setText(QStringLiteral("..."));
    B_CestaSluzba->setCursor(Qt::PointingHandCursor);
    // The folder gets the panel's whole width under its caption (paths are long); the
    // folder dialog's button stands at the caption's end.
    service->addWidget(label("Label_CestaSluzby", "Složka"), 1, 0, 1, 2);
    service->addWidget(B_CestaSluzba, 1, 2, Qt::AlignRight);
    service->addWidget(E_CestaSluzba, 2, 0, 1, 3);
    Ch_InstalSluzba = named(new QCheckBox(toQ("Instalace ")), "Ch_InstalSluzba");
    ch_JeInstalSluzba = named(new QCheckBox(toQ("Instalována")), "ch_JeInstalSluzba");
    // Ignoring the mouse and refusing focus keeps the user from toggling the box, while it still
    // looks enabled and the program can set its state. Disabling it would grey out the text.
    ch_JeInstalSluzba->setAttribute(Qt::WA_TransparentForMouseEvents); // read-only
    ch_JeInstalSluzba->setFocusPolicy(Qt::NoFocus);
    auto *checks = new QHBoxLayout;
    checks->addWidget(Ch_InstalSluzba);
    checks->addWidget(ch_JeInstalSluzba);
    checks->addStretch(1);
    service->addLayout(checks, 3, 0, 1, 3);
    service->setColumnStretch(1, 1);
    layout->addSpacing(4);
    layout->addWidget(Group_Sluzba);
    return Panel_Info;
}

QWidget *TFrm_srvMain::buildTabUvod()
{
    Tab_Uvod = named(new QWidget, "Tab_Uvod");
    QVBoxLayout *layout = pageLayout(Tab_Uvod);
    QLabel *publisher = heading(toQ("KORVEN s.r.o."), 12, "L_Vydavatel");
    QPalette accent = publisher->palette();
    // heading has already applied its own colour; this replaces it for the one label and leaves
    // the font alone.
    accent.setColor(QPalette::WindowText, skin::kAccent);
    publisher->setPalette(accent);
    layout->addWidget(publisher);
    Label_VERZE = heading(toQ("ZUNA - Instalace a reinstalace databáze 2026.10.1"), 22, "Label_VERZE");
    layout->addWidget(Label_VERZE);
    L_RVerze = label("L_RVerze", "Verze reinstalace");
    layout->addWidget(L_RVerze);
    layout->addSpacing(6);
    layout->addWidget(separator());
    layout->addSpacing(10);

    B_Instal = button("B_Instal", "Reinstalace", 56);
    QFont bold = B_Instal->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    B_Instal->setFont(bold);
    B_IstalaceKlienta = button("B_IstalaceKlienta", "Instalace klienta", 56);
    PBSQLInstall = slotBar("PBSQLInstall");
    LSQLInstall = label("LSQLInstall", "");
    // Neither this button nor LSQLInstall goes into the grid below, only PBSQLInstall does.
    // SetProgressBar is what lays the label and the button over the bar; the Management Studio
    // slot works the same way.
    B_SQLExpress = button("B_SQLExpress", "Instalace SQL server 2017 express ", 56);
    PBMSInstall = slotBar("PBMSInstall");
    LMSInstall = label("LMSInstall", "");
    BMSInstall = button("BMSInstall", "Instalace Management Studia 2017", 56);
    B_ZalozNoveDemo = button("B_ZalozNoveDemo", "Založení demoverze (zIvuz_demo)", 56);
    B_ZalozDemo = button("B_ZalozDemo", "Založení ostré databáze (vzor zIvuz_demo)", 56);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    grid->addWidget(B_Instal, 0, 0);
    grid->addWidget(B_IstalaceKlienta, 0, 1);
    grid->addWidget(PBSQLInstall, 1, 0);
    grid->addWidget(PBMSInstall, 1, 1);
    grid->addWidget(B_ZalozNoveDemo, 2, 0);
    grid->addWidget(B_ZalozDemo, 2, 1);
    layout->addLayout(grid);
    // Empty and hidden until setUnavailable has a reason to show. It wraps because that text can
    // be a whole sentence.
    L_JenWindows = label("L_JenWindows", "");
    L_JenWindows->setWordWrap(true);
    L_JenWindows->hide(); // shown where the installers do not apply
    layout->addWidget(L_JenWindows);
    layout->addStretch(1);

    Button1 = button("Button1", "Odeslat zprávu o reinstalaci");
    Button1->hide();
    Button5 = button("Button5", "Konec instalace", 34);
    layout->addLayout(buttonRow({Button1}, {Button5}));
    // Filled last, since the pointers are copied and would be null before the buttons exist.
    // Button1 and Button5 are not in the list. A new start-page button has to be added here to be
    // treated like the others.
    m_startPageButtons = {B_Instal, B_IstalaceKlienta, B_ZalozNoveDemo, B_ZalozDemo, B_SQLExpress, BMSInstall};
    return Tab_Uvod;
}

QWidget *TFrm_srvMain::buildTabVyber()
{
    Tab_Vyber = named(new QWidget, "Tab_Vyber");
    QVBoxLayout *layout = pageLayout(Tab_Vyber);
    layout->addWidget(
        heading(toQ("Ze seznamu vyberte databázi k reinstalaci a pokračujte tlačítkem úprava"), 16, "Label_Vyber"));
    dxListBox = named(new QListWidget, "dxListBox");
    // Several databases can be marked at once with Ctrl or Shift, so code that reads this list
    // must expect more than one selected item.
    dxListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dxListBox->setIconSize(QSize(16, 16));
    layout->addWidget(dxListBox, 1);
    B_Uprava = button("B_Uprava", "Spustit reinstalaci", 34, 150);
    QFont primary = B_Uprava->font();
    primary.setBold(true);
    B_Uprava->setFont(primary);
    B_JenTabulky = button("B_JenTabulky", "Jen tabulky", 34);
    B_InstalSluzby = button("B_InstalSluzby", "Instalace služby", 34);
    B_Konec = button("B_Konec", "Konec", 34);
    layout->addLayout(buttonRow({B_Uprava, B_JenTabulky, B_InstalSluzby}, {B_Konec}));
    return Tab_Vyber;
}

QWidget *TFrm_srvMain::buildTabUzivatele()
{
    Tab_Uzivatele = named(new QWidget, "Tab_Uzivatele");
    QVBoxLayout *layout = pageLayout(Tab_Uzivatele);
    Label1 = heading(toQ("Seznam uživatelů"), 18, "Label1");
    layout->addWidget(Label1);
    // Starts with four columns and no rows. The header labels, the widths array and the loop below
    // all rely on that count of four.
    DBG_WHO2 = named(new QTableWidget(0, 4), "DBG_WHO2");
    DBG_WHO2->setHorizontalHeaderLabels(
        {QStringLiteral("ProgramName"), QStringLiteral("HostName"), QStringLiteral("Login"), QStringLiteral("SPID")});
    DBG_WHO2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG_WHO2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBG_WHO2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG_WHO2->setTabKeyNavigation(false); // Tab leaves the grid for the buttons
    DBG_WHO2->setShowGrid(false);
    DBG_WHO2->setAlternatingRowColors(true);
    QHeaderView *header = DBG_WHO2->horizontalHeader();
    const int widths[] = {142, 172, 197, 31};
    for (int column = 0; column < 4; ++column)
        DBG_WHO2->setColumnWidth(column, widths[column]);
    // SPID, the last column, takes whatever width remains, so its 31 is only a starting value. The
    // first three columns keep 142, 172 and 197, 511 pixels together, until the user drags them.
    header->setStretchLastSection(true);
    DBG_WHO2->verticalHeader()->setDefaultSectionSize(22);
    layout->addWidget(DBG_WHO2, 1);

    BitBtn2 = button("BitBtn2", "Obnovit", 34);
    BitBtn1 = button("BitBtn1", "Ukončit uživatele", 34);
    Button3 = button("Button3", "Poslat zprávu uživateli", 34);
    B_UzivPokracovat = button("B_UzivPokracovat", "Pokračovat", 34);
    Button2 = button("Button2", "Konec", 34);
    layout->addLayout(buttonRow({BitBtn2, BitBtn1, Button3}, {B_UzivPokracovat, Button2}));

    // Both actions belong to the window and are not placed on the page. setUzivPokracovatAction
    // puts one of them on B_UzivPokracovat, which makes the same button either continue or go
    // back.
    Act_Pokracovat = named(new QAction(toQ("Pokračovat"), this), "Act_Pokracovat");
    Act_ZpetStartzZuna = named(new QAction(toQ("Zpět"), this), "Act_ZpetStartzZuna");
    return Tab_Uzivatele;
}

QWidget *TFrm_srvMain::buildTabKrok1()
{
    Tab_Krok1 = named(new QWidget, "Tab_Krok1");
    QVBoxLayout *layout = pageLayout(Tab_Krok1);
    layout->addWidget(heading(toQ("Reinstalace databáze"), 20, "Label_Krok1"));

    auto *server = new QGridLayout;
    server->setHorizontalSpacing(10);
    L_Nazevsqlx = valueLabel("L_Nazevsqlx");
    L_verzex = valueLabel("L_verzex");
    L_logx = pathLabel("L_logx");
    server->addWidget(label("Label_Sqlx", "SQL server"), 0, 0);
    server->addWidget(L_Nazevsqlx, 0, 1);
    server->addWidget(label("Label_Verzex", "verze"), 0, 2);
    server->addWidget(L_verzex, 0, 3);
    server->addWidget(label("Label_Logx", "Log"), 1, 0);
    server->addWidget(L_logx, 1, 1, 1, 3);
    server->setColumnStretch(1, 1);
    server->setColumnStretch(3, 1);
    layout->addLayout(server);
    layout->addWidget(separator());

    auto *middle = new QHBoxLayout;
    middle->setSpacing(16);
    auto *databases = new QVBoxLayout;
    databases->addWidget(sectionTitle("Vybrané databáze k reinstalaci"));
    dx_seznam = named(new QListWidget, "dx_seznam");
    databases->addWidget(dx_seznam, 1);
    middle->addLayout(databases, 1);

    RG_Hlaseni = named(new QGroupBox(toQ("Při chybách a nekonzistencích")), "RG_Hlaseni");
    auto *choices = new QVBoxLayout(RG_Hlaseni);
    m_hlaseniChoice = new QButtonGroup(this);
    const char *items[] = {"Zastavit a vypsat chybu na obrazovku", "Vypsat chybu jen do log. souboru."};
    // The loop index becomes the button's id in the group, so id 0 means stop and show the error
    // and id 1 means write it to the log only. The order of items therefore fixes the meaning of
    // RG_HlaseniItemIndex. Neither is checked here, and the group reports -1 until one is.
    for (int i = 0; i < 2; ++i) {
        auto *item = new QRadioButton(toQ(items[i]));
        item->setObjectName(QStringLiteral("RG_Hlaseni_%1").arg(i));
        m_hlaseniChoice->addButton(item, i);
        choices->addWidget(item);
    }
    auto *choiceColumn = new QVBoxLayout;
    // Leaves room beside the section title of the left column, so the group box starts near the
    // top of the list and not level with its title.
    choiceColumn->addSpacing(24);
    choiceColumn->addWidget(RG_Hlaseni);
    choiceColumn->addStretch(1);
    middle->addLayout(choiceColumn, 1);
    layout->addLayout(middle, 1);

    auto *current = new QHBoxLayout;
    current->addWidget(label("Label_Reinstaluje", "Reinstaluje se databáze"));
    L_Databaze = heading(QString(), 15, "L_Databaze");
    current->addWidget(L_Databaze, 1);
    layout->addLayout(current);

    B_reinstalace = button("B_reinstalace", "Spustit reinstalaci", 34);
    B_reinstalace->hide();
    LL_Log = label("LL_Log", "");
    // The text is a link, so a click makes the label emit linkActivated with "log" as its target.
    // That target is only a marker and not a file path.
    LL_Log->setText(QStringLiteral("<a href=\"log\">%1</a>").arg(toQ("Zobrazit log")));
    LL_Log->setTextFormat(Qt::RichText);
    LL_Log->hide();
    B_zpet = button("B_zpet", "Zpět", 34);
    layout->addLayout(buttonRow({B_reinstalace, LL_Log}, {B_zpet}));

    layout->addWidget(separator());
    L_Hlaseni = named(new ElidedLabel(Qt::ElideRight), "L_Hlaseni");
    // Keeps the message line's height while it is empty, so the page above does not shift when a
    // message comes or goes.
    L_Hlaseni->setMinimumHeight(20);
    layout->addWidget(L_Hlaseni);
    Prg = named(new QProgressBar, "Prg");
    Prg->setRange(0, 100);
    // Takes the bar out of its initial reset state, in which it has no value and shows no
    // percentage, so it reads 0 % before the first step.
    Prg->setValue(0);
    Prg->setMinimumHeight(22);
    layout->addWidget(Prg);
    return Tab_Krok1;
}

QWidget *TFrm_srvMain::buildTabUvodzZuna()
{
    Tab_UvodzZuna = named(new QWidget, "Tab_UvodzZuna");
    QVBoxLayout *layout = pageLayout(Tab_UvodzZuna);
    layout->addWidget(heading(toQ("Reinstalace nové verze z ZUNA"), 22, "Label_UvodzZuna"));
    Lx_NazevFirmy = heading(QString(), 15, "Lx_NazevFirmy");
    QPalette accent = Lx_NazevFirmy->palette();
    accent.setColor(QPalette::WindowText, skin::kAccent);
    Lx_NazevFirmy->setPalette(accent);
    layout->addWidget(Lx_NazevFirmy);
    layout->addWidget(separator());

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // These five values and Lx_NazevFirmy are created empty; the page shows bare captions until
    // other code fills them in.
    lx_Databaze = valueLabel("lx_Databaze");
    lx_Aktualniverze = valueLabel("lx_Aktualniverze");
    Lx_AktualniVerzedatum = valueLabel("Lx_AktualniVerzedatum");
    Lx_NovaVerze = valueLabel("Lx_NovaVerze");
    lx_NovaVerzeDatum = valueLabel("lx_NovaVerzeDatum");
    grid->addWidget(label("Label_zDatabaze", "Databáze"), 0, 0);
    grid->addWidget(lx_Databaze, 0, 1, 1, 3);
    grid->addWidget(label("Label_zAktualni", "Aktuální verze"), 1, 0);
    grid->addWidget(lx_Aktualniverze, 1, 1);
    grid->addWidget(label("Label_zAktualniDne", "ze dne"), 1, 2);
    grid->addWidget(Lx_AktualniVerzedatum, 1, 3);
    grid->addWidget(label("Label_zNova", "Nová verze"), 2, 0);
    grid->addWidget(Lx_NovaVerze, 2, 1);
    grid->addWidget(label("Label_zNovaDne", "ze dne"), 2, 2);
    grid->addWidget(lx_NovaVerzeDatum, 2, 3);
    // The two value columns share the spare width equally, so the version and its date stay
    // aligned across both rows while the captions keep their own width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addSpacing(12);

    cxButton1 = button("cxButton1", "Spustit reinstalaci", 46);
    QFont bold = cxButton1->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    cxButton1->setFont(bold);
    B_SeznamUzivatelu = button("B_SeznamUzivatelu", "Přihlášený uživatelé v ZUNA", 46);
    cxButton4 = button("cxButton4", "Změny v nové verzi ZUNA", 46);
    auto *actions = new QGridLayout;
    actions->setHorizontalSpacing(14);
    // The main action spans both columns, as wide as the two buttons below it together.
    actions->addWidget(cxButton1, 0, 0, 1, 2);
    actions->addWidget(B_SeznamUzivatelu, 1, 0);
    actions->addWidget(cxButton4, 1, 1);
    layout->addLayout(actions);
    layout->addStretch(1);
    cxButton2 = button("cxButton2", "Zrušit reinstalaci", 34);
    layout->addLayout(buttonRow({}, {cxButton2}));
    return Tab_UvodzZuna;
}

QWidget *TFrm_srvMain::buildTabHelpSql2008()
{
    Tab_HelpSQL2008 = named(new QWidget, "Tab_HelpSQL2008");
    QVBoxLayout *layout = pageLayout(Tab_HelpSQL2008);
    layout->addWidget(heading(toQ("Podmínky instalace MSSQL 2017."), 20, "Label_HelpSQL2008"));
    Memo_HelpSQL2008 = named(new QPlainTextEdit, "Memo_HelpSQL2008");
    Memo_HelpSQL2008->setReadOnly(true);
    Memo_HelpSQL2008->setTabChangesFocus(true);
    layout->addWidget(Memo_HelpSQL2008, 1);
    Button4 = button("Button4", "Pokračovat", 34);
    layout->addLayout(buttonRow({}, {Button4}));
    return Tab_HelpSQL2008;
}

QWidget *TFrm_srvMain::buildTabProgress()
{
    Tab_Progress = named(new QWidget, "Tab_Progress");
    QVBoxLayout *layout = pageLayout(Tab_Progress);
    L_StavInstalace = heading(toQ("Stav instalace"), 20, "L_StavInstalace");
    layout->addWidget(L_StavInstalace);
    layout->addWidget(sectionTitle("Popis"));
    L_Popis = label("L_Popis", "");
    L_Popis->setWordWrap(true);
    layout->addWidget(L_Popis);
    layout->addWidget(sectionTitle("Seznam souboru"));
    LB_SeznamSouboru = named(new QListWidget, "LB_SeznamSouboru");
    // The file list takes the spare height, so the description stays at the top and the progress
    // bar at the bottom. The page has no buttons of its own; moving on from it is up to the
    // program.
    layout->addWidget(LB_SeznamSouboru, 1);
    PB_Progress = named(new QProgressBar, "PB_Progress");
    PB_Progress->setRange(0, 100);
    layout->addWidget(PB_Progress);
    return Tab_Progress;
}

} // namespace zuna
