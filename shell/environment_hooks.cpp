// The environment's hooks: probes shown on Panel_OS, the driver check at start-up, the
// installer slots of the start page.
#include "shell/environment_hooks.h"

#include "platform/download.h"
#include "environment/driver_check.h"
#include "environment/process_runner.h"
#include "environment/server_installers.h"
#include "environment/system_inspection.h"
#include "environment/system_probe.h"
#include "foundation/show_text.h"
#include "shell/main_window.h"
#include "ui/qt_text.h"

#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QUrl>

namespace zuna {

namespace {

// The start page's slots on the window's widgets.
class WindowInstallerPage final : public InstallerPage {
  public:
    // Connects the environment's probes, driver check and installers to the main window's labels,
    // bars and buttons. addEnvironmentHooks moves the parts into one EnvironmentWiring, which the
    // hooks that need it share through a shared_ptr; its SystemInspection is made on first use and
    // then serves them all. A probe hook runs its probe and redraws the panel, while an installer
    // hook builds a page and a kit for a single call. Where the Windows parts do not apply,
    // addOtherPlatformHooks comes last and replaces some of the hooks.
    explicit WindowInstallerPage(TFrm_srvMain &window) : m_window(window) {}

    void DisableAllButtons() override { m_window.DisableAllButtons(); }
    void EnableAllButtons() override { m_window.EnableAllButtons(); }
    void setSlotButtonVisible(InstallSlot slot, bool visible) override { button(slot)->setVisible(visible); }
    void setSlotText(InstallSlot slot, const std::string &text) override { label(slot)->setText(toQ(text)); }
    void setSlotPosition(InstallSlot slot, int position) override { bar(slot)->setValue(position); }

  private:
    QPushButton *button(InstallSlot slot) const
    {
        // Whatever is not SqlExpress gets the Management Studio widgets, here and in label() and
        // bar(); a new InstallSlot value needs its own case in all three.
        return slot == InstallSlot::SqlExpress ? m_window.B_SQLExpress : m_window.BMSInstall;
    }
    QLabel *label(InstallSlot slot) const
    {
        return slot == InstallSlot::SqlExpress ? m_window.LSQLInstall : m_window.LMSInstall;
    }
    QProgressBar *bar(InstallSlot slot) const
    {
        return slot == InstallSlot::SqlExpress ? m_window.PBSQLInstall : m_window.PBMSInstall;
    }

    TFrm_srvMain &m_window;
};

void show(QLabel *label, const PanelLabel &value)
{
    label->setText(toQ(value.text));
    QPalette palette = label->palette();
    // Black is set explicitly, so a label that was red turns back when its value is no longer
    // marked Red.
    palette.setColor(QPalette::WindowText, value.colour == LabelColour::Red ? QColor(Qt::red) : QColor(Qt::black));
    label->setPalette(palette);
}

// What the hooks share for the window's life; the inspection is made on the first call,
// when the window's context exists.
class EnvironmentWiring {
  public:
    // Fills each part the caller left empty, so the three pointers are set from here on and the
    // other methods dereference them without a test.
    explicit EnvironmentWiring(EnvironmentParts parts) : m_parts(std::move(parts))
    {
        if (!m_parts.probe)
            m_parts.probe = makeSystemProbe();
        if (!m_parts.runner)
            m_parts.runner = std::make_unique<SystemProcessRunner>();
        if (!m_parts.downloader)
            m_parts.downloader = std::make_unique<CurlDownloader>();
    }

    SystemInspection &inspection(TFrm_srvMain &window)
    {
        // Later calls return the same object, whichever window they pass.
        if (!m_inspection)
            m_inspection = std::make_unique<SystemInspection>(window.context(), *m_parts.probe);
        return *m_inspection;
    }

    // Copies the probes' labels to Panel_OS.
    void showPanel(TFrm_srvMain &window)
    {
        // Copies every line that applies, not only the one the last probe filled, so a label whose
        // probe has not run yet gets the panel's present value.
        const OsPanel &panel = inspection(window).panel();
        show(window.L_NazevPocitace, panel.L_NazevPocitace);
        show(window.L_64, panel.L_64);
        show(window.L_OS, panel.L_OS);
        if (!m_parts.windowsParts) {
            // The Windows lines stay hidden; the system's own name and version instead.
            window.L_WinOS->setText(QSysInfo::prettyProductName());
            return;
        }
        show(window.L_WinOS, panel.L_WinOS);
        show(window.L_MSI, panel.L_MSI);
        show(window.L_PowerShell, panel.L_PowerShell);
        show(window.L_Framework, panel.L_Framework);
        show(window.L_Framework1, panel.L_Framework1);
    }

    std::optional<std::string> driverCheck(TFrm_srvMain &window)
    {
        // The result is turned round: success becomes nullopt and a failure gives its error text,
        // so a value returned from here means that the check failed.
        const auto result = DriverCheck({window.context(), inspection(window), *m_parts.runner, *m_parts.downloader});
        if (result)
            return std::nullopt;
        return result.error();
    }

    void install(TFrm_srvMain &window, InstallSlot slot)
    {
        // The page and the kit live only for this call, so an installer routine must not keep the
        // page for work that ends later.
        WindowInstallerPage page(window);
        const InstallerKit kit{window.context(), inspection(window), *m_parts.runner, page};
        if (slot == InstallSlot::SqlExpress)
            Instal2008(kit);
        else
            BMSInstallClick(kit);
    }

    ProcessRunner &runner() { return *m_parts.runner; }

  private:
    EnvironmentParts m_parts;
    std::unique_ptr<SystemInspection> m_inspection;
};

// A hook that runs a probe and shows the panel.
WindowHandler probeHook(const std::shared_ptr<EnvironmentWiring> &wiring, void (*probe)(SystemInspection &))
{
    // The probe is a plain function pointer, so only lambdas without captures can be passed. The
    // wiring is captured by value and lives as long as the hook.
    return [wiring, probe](TFrm_srvMain &window) {
        probe(wiring->inspection(window));
        wiring->showPanel(window);
    };
}

// The panel and start page where the Windows-only parts do not apply.
void addOtherPlatformHooks(MainWindowHooks &hooks)
{
    // These hooks hide or rewrite their labels without calling the inspection, so the replaced
    // probes do not run. Je64Bit and computerName keep their probe hooks, since showPanel copies
    // their labels before its early return.
    hooks.MSIVer = [](TFrm_srvMain &window) { window.L_MSI->hide(); };
    hooks.PowerShell = [](TFrm_srvMain &window) { window.L_PowerShell->hide(); };
    hooks.netframework351SP1 = [](TFrm_srvMain &window) {
        window.L_Framework->hide();
        window.L_Framework1->hide();
    };
    hooks.windowsVersion = [](TFrm_srvMain &window) {
        // Set by hand, because this hook asks no probe for the version.
        window.state().FWin8 = false;
        window.L_WinOS->setText(QSysInfo::prettyProductName());
    };
    hooks.platformParts = [](TFrm_srvMain &window) {
        window.setUnavailable({window.B_SQLExpress, window.BMSInstall, window.B_IstalaceKlienta, window.Button4},
                              toQ(kWindowsOnlyReason));
    };
}

} // namespace

void addEnvironmentHooks(MainWindowHooks &hooks, EnvironmentParts parts)
{
    // Copied out before parts is moved into the wiring, so the test at the end does not read a
    // moved-from object.
    const bool windowsParts = parts.windowsParts;
    auto wiring = std::make_shared<EnvironmentWiring>(std::move(parts));
    hooks.DriverCheck = [wiring](TFrm_srvMain &window) { return wiring->driverCheck(window); };
    hooks.Je64Bit = probeHook(wiring, [](SystemInspection &i) { i.Je64Bit(); });
    hooks.MSIVer = probeHook(wiring, [](SystemInspection &i) { i.MSIVer(); });
    hooks.windowsVersion = probeHook(wiring, [](SystemInspection &i) { i.showWindowsVersion(); });
    hooks.computerName = probeHook(wiring, [](SystemInspection &i) { i.showComputerName(); });
    hooks.PowerShell = probeHook(wiring, [](SystemInspection &i) { i.PowerShell(); });
    hooks.netframework351SP1 = probeHook(wiring, [](SystemInspection &i) { i.netframework351SP1(); });

    hooks.B_SQLExpressClick = [wiring](TFrm_srvMain &window) { wiring->install(window, InstallSlot::SqlExpress); };
    hooks.BMSInstallClick = [wiring](TFrm_srvMain &window) { wiring->install(window, InstallSlot::ManagementStudio); };
    hooks.B_IstalaceKlientaClick = [wiring](TFrm_srvMain &window) {
        B_IstalaceKlientaClick(window.context(), wiring->runner());
    };
    hooks.Button4Click = [wiring](TFrm_srvMain &window) {
        // The page is switched before the install starts, as the install runs inside this handler;
        // B_SQLExpressClick runs the same install without changing the page.
        window.showPage(QStringLiteral("Tab_Uvod"));
        wiring->install(window, InstallSlot::SqlExpress);
    };
    hooks.cxButton4Click = [](TFrm_srvMain &window) {
        const std::optional<std::string> url = cxButton4Click(window.context());
        if (!url) {
            showText(window.context(),
                     "Změny v nové verzi nelze zobrazit: v souboru setupzuna.local.ini není nastavena adresa "
                     "[DOWNLOAD] ChangesPageUrl",
                     MsgDlgType::Information);
            return;
        }
        // False means that the system did not take the address; true does not prove that the page
        // has loaded.
        if (!QDesktopServices::openUrl(QUrl(toQ(*url))))
            showText(window.context(), "Stránku " + *url + " se nepodařilo otevřít", MsgDlgType::Warning);
    };
    // Must follow the assignments above: done earlier, the probe hooks would overwrite the
    // replacements again.
    if (!windowsParts)
        addOtherPlatformHooks(hooks);
}

} // namespace zuna
