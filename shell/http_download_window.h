// The download window TFrm_http: one file fetched into a local file while the window shows
// its name, a progress bar and "Přerušit"; the window's events are processed meanwhile.
#pragma once

#include "platform/download.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zuna {

struct Context;

class TFrm_http : public QDialog {
    Q_OBJECT

  public:
    TFrm_http(Context &ctx, QWidget *owner);

    const std::string &Odkud() const { return FOdkud; }
    void setOdkud(std::string url) { FOdkud = std::move(url); }
    const std::string &Kam() const { return FKam; }
    void setKam(std::string file) { FKam = std::move(file); }
    bool JeOK() const { return FJeOK; }
    bool downloading() const { return m_downloading; }
    // Connect and low-speed limits of the transfer (tests shorten them).
    void setLimits(DownloadLimits limits) { m_limits = limits; }

    // Shows the window, downloads Odkud into Kam and closes the window; JeOK tells the end.
    void Stahuj();
    // "Přerušit": asks, and on Yes breaks the transfer.
    void cxButton1Click();

    QLabel *L_Stahuji = nullptr;
    QLabel *L_Soubor = nullptr;
    QProgressBar *Progress = nullptr;
    QPushButton *cxButton1 = nullptr;

    // The expected size from the start of the answer; 0 when the server announces none.
    std::uint64_t FCelkem = 0;
    bool fPreruseno = false;

  protected:
    // Closing the window or Esc while the transfer runs asks as "Přerušit" does.
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

  private:
    bool onWork(std::uint64_t total, std::uint64_t done);

    Context &m_ctx;
    std::string FOdkud;
    std::string FKam;
    bool FJeOK = false;
    bool m_downloading = false;
    bool m_asking = false;
    DownloadLimits m_limits;
};

// StahniSoubor: a download window owned by owner fetches url into file; true only when the
// whole body was written and the user did not cancel.
bool StahniSoubor(Context &ctx, QWidget *owner, const std::string &url, const std::string &file,
                  DownloadLimits limits = {});

} // namespace zuna
