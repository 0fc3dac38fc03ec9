// The template buttons on the window's sign-in, name dialog and download window.
#include "shell/database_template_hooks.h"

#include "engine/copies/database_template.h"
#include "foundation/trace_log.h"
#include "shell/database_name_dialog.h"
#include "shell/http_download_window.h"
#include "shell/main_window.h"
#include "ui/qt_text.h"

#include <QLineEdit>

#include <memory>

namespace zuna {

namespace {

// Connects the creation of a database from a template to the main window. addDatabaseTemplateHooks
// binds one shared TemplateRunner into four handlers that differ in template name and Dotaz. Each
// calls run(), which builds a WindowTemplateDialogs for that one call and hands it to
// ZalozeniDatabaze for signing in, asking for a name and downloading. The running flag is common
// to the four, so they exclude each other.
class WindowTemplateDialogs final : public TemplateWindow {
  public:
    WindowTemplateDialogs(TFrm_srvMain &window, DownloadLimits limits) : m_window(window), m_limits(limits) {}

    bool prihlaseni() override { return m_window.prihlaseni(); }

    std::optional<std::string> askDatabaseName(const std::string &proposal) override
    {
        TFrm_databaze dialog(&m_window);
        dialog.E_databaze->setText(toQ(proposal));
        if (dialog.exec() != mrOk)
            return std::nullopt;
        // An empty field comes back as an empty string, which differs from the nullopt of a
        // cancelled dialog.
        return toStd(dialog.E_databaze->text());
    }

    bool StahniSoubor(const std::string &url, const std::string &file) override
    {
        // The qualifier is needed: inside the class the plain name finds this member, which takes
        // two arguments.
        return zuna::StahniSoubor(m_window.context(), &m_window, url, file, m_limits);
    }

  private:
    TFrm_srvMain &m_window;
    DownloadLimits m_limits;
};

// One creation at a time for the window's life.
struct TemplateRunner {
    DownloadLimits limits;
    bool running = false;

    void run(TFrm_srvMain &window, const std::string &Nazev, bool Dotaz)
    {
        if (running) {
            _log(window.context(), "Založení databáze už probíhá", "9");
            return;
        }
        running = true;
        WindowTemplateDialogs dialogs(window, limits);
        ZalozeniDatabaze(window.context(), dialogs, Nazev, Dotaz);
        running = false;
    }
};

WindowHandler creation(const std::shared_ptr<TemplateRunner> &runner, const char *Nazev, bool Dotaz)
{
    // The runner lives as long as a handler holds it. Nazev is kept as a bare pointer, so it must
    // be a string literal or live equally long.
    return [runner, Nazev, Dotaz](TFrm_srvMain &window) { runner->run(window, Nazev, Dotaz); };
}

} // namespace

UnboundTemplateHandlers addDatabaseTemplateHooks(MainWindowHooks &hooks, DownloadLimits limits)
{
    auto runner = std::make_shared<TemplateRunner>();
    runner->limits = limits;
    hooks.B_ZalozNoveDemoClick = creation(runner, "zIvuz_Demo", false);
    hooks.B_ZalozDemoClick = creation(runner, "zIvuz_Demo", true);
    UnboundTemplateHandlers unbound;
    unbound.BitBtn5Click = creation(runner, "zIvuz_Demo_zem", false);
    unbound.BitBtn7Click = creation(runner, "zIvuz_Demo_zem", true);
    unbound.B_INSTAL1Click = [](TFrm_srvMain &window) {
        // The hook is looked up at the click, so a B_InstalClick set later is still found.
        if (window.hooks().B_InstalClick)
            window.hooks().B_InstalClick(window);
    };
    return unbound;
}

} // namespace zuna
