// The download window.
#include "shell/http_download_window.h"

#include "platform/http_download.h"
#include "foundation/context.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"
#include "ui/qt_text.h"
#include "ui/screen_placement.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace zuna {

namespace {

// The request headers of the maker's download client.
const std::vector<std::string> kRequestHeaders{
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)",
};

// Downloads one file while the program's windows go on responding. StahniSoubor creates a
// TFrm_http, sets source, target and limits, calls Stahuj() and then reads JeOK(). Stahuj() blocks
// in downloadToFile, which reports byte counts to onWork; onWork moves the bar, processes pending
// events and returns false to stop. Clicks, Esc and closing therefore arrive inside that callback
// and, during a transfer, lead to cxButton1Click, which asks and sets fPreruseno.
QLabel *heading(const char *name, const char *text, QWidget *parent)
{
    auto *label = new QLabel(toQ(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    label->setFont(font);
    return label;
}

} // namespace

TFrm_http::TFrm_http(Context &ctx, QWidget *owner) : QDialog(owner), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Frm_http"));
    setWindowTitle(toQ("Stahování"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(596, 102);

    L_Stahuji = heading("L_Stahuji", "Stahuji soubor", this);
    L_Stahuji->setGeometry(8, 8, 130, 22);
    L_Soubor = heading("L_Soubor", "soubor", this);
    L_Soubor->setGeometry(144, 8, 441, 22);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Progress->setGeometry(8, 37, 577, 17);
    cxButton1 = new QPushButton(toQ("Přerušit"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton1->setGeometry(256, 64, 75, 25);
    connect(cxButton1, &QPushButton::clicked, this, &TFrm_http::cxButton1Click);
    centreOnScreen(*this);
}

bool TFrm_http::onWork(std::uint64_t total, std::uint64_t done)
{
    FCelkem = total;
    // 50 bytes done of 200 give 25. With an unknown size of 0 the bar stays where it is, which
    // also avoids dividing by zero.
    if (FCelkem != 0)
        Progress->setValue(static_cast<int>(std::lround(static_cast<double>(done) / static_cast<double>(FCelkem) * 100.0)));
    QCoreApplication::processEvents();
    return !fPreruseno;
}

void TFrm_http::Stahuj()
{
    _log(m_ctx, "Z TFrm_http.Stahuj", "9");
    show();
    // Everything from an earlier run is reset, so the same window can download again.
    fPreruseno = false;
    FJeOK = false;
    FCelkem = 0;
    Progress->setValue(0);

    HttpDownloadOptions options;
    options.limits = m_limits;
    options.headers = kRequestHeaders;
    options.progress = [this](std::uint64_t total, std::uint64_t done) { return onWork(total, done); };
    m_downloading = true;
    const auto result = downloadToFile(FOdkud, FKam, options);
    // Must be false before close() below, or closeEvent would refuse to close and ask instead.
    m_downloading = false;
    if (!result) {
        _log(m_ctx, "TFrm_http.Stahuj " + FOdkud + ": " + result.error().text, "0");
        MessageRequest request;
        request.text = "Chyba při stahování " + result.error().text;
        request.type = MsgDlgType::Error;
        m_ctx.ui.showMessage(request);
    }
    // Success alone is not enough: a Yes given during the last progress step may come too late to
    // break the transfer.
    FJeOK = result.has_value() && !fPreruseno;
    close();
    _log(m_ctx, "K TFrm_http.Stahuj", "9");
}

void TFrm_http::cxButton1Click()
{
    // A second click, Esc or close while the question is open is dropped, and outside a transfer
    // there is nothing to break.
    if (m_asking || !m_downloading)
        return;
    m_asking = true;
    MessageRequest request;
    request.text = "Opravdu přerušit stahování souboru ?";
    request.type = MsgDlgType::Warning;
    request.buttons = {MsgDlgBtnVl::mbYesVl, MsgDlgBtnVl::mbNoVl};
    const bool confirmed = m_ctx.ui.showMessage(request) == mrYes;
    m_asking = false;
    if (!confirmed)
        return;
    fPreruseno = true; // the transfer breaks at its next step
    FJeOK = false;
}

void TFrm_http::closeEvent(QCloseEvent *event)
{
    if (!m_downloading) {
        QDialog::closeEvent(event);
        return;
    }
    // Refused even if the answer is Yes: the window must outlast the transfer, and Stahuj() closes
    // it when downloadToFile returns.
    event->ignore();
    cxButton1Click();
}

void TFrm_http::reject()
{
    // Esc calls reject() directly and does not pass through closeEvent, so the test is needed here
    // as well.
    if (m_downloading) {
        cxButton1Click();
        return;
    }
    QDialog::reject();
}

bool StahniSoubor(Context &ctx, QWidget *owner, const std::string &url, const std::string &file,
                  DownloadLimits limits)
{
    TraceScope trace(ctx, "StahniSoubor");
    auto *window = new TFrm_http(ctx, owner);
    // Stahuj() closes the window before JeOK() is read, so closing must not delete it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setOdkud(url);
    window->setKam(file);
    window->setLimits(limits);
    // "dir/data.zip" shows as "data.zip". Without a slash, npos + 1 wraps to 0 and the whole text
    // is shown.
    window->L_Soubor->setText(toQ(url.substr(url.find_last_of('/') + 1)));
    window->Stahuj();
    const bool ok = window->JeOK();
    window->deleteLater(); // destroyed once pending messages are handled
    return ok;
}

} // namespace zuna
