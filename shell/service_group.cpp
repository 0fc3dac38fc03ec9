// Handlers of the group "Služba": the Qt side only reads the controls; the work is the
// core's hand-over (services/service_handover.h).
#include "shell/service_group.h"

#include "services/service_handover.h"
#include "shell/main_window.h"
#include "ui/qt_text.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

namespace zuna {

namespace {

// The record of the database selected in the list (AktualniDB); nullptr when none.
DBZuna *selectedRecord(TFrm_srvMain &window)
{
    const QListWidgetItem *item = window.dxListBox->currentItem();
    if (!item)
        return nullptr;
    return services::databaseRecord(window.state(), toStd(item->text()));
}

} // namespace

void B_InstalSluzbyClick(TFrm_srvMain &window)
{
    DBZuna *record = selectedRecord(window);
    if (!record)
        return;
    window.state().FRei_databaze = record->Nazev;
    if (record->JeInstalSluzba)
        services::OdinstalaceSluzby(window.context(), record->NazevSluzby, false);
    else
        services::InstalujSluzbu(window.context());
}

void Ch_InstalSluzbaPropertiesEditValueChanged(TFrm_srvMain &window)
{
    if (window.state().FJeVyber)
        return;
    if (DBZuna *record = selectedRecord(window))
        record->InstalSluzba = window.Ch_InstalSluzba->isChecked();
}

void E_CestaSluzbaPropertiesEditValueChanged(TFrm_srvMain &window)
{
    if (window.state().FJeVyber)
        return;
    if (DBZuna *record = selectedRecord(window))
        record->CestaSluzba = toStd(window.E_CestaSluzba->text());
}

void addServiceGroupHooks(MainWindowHooks &hooks)
{
    hooks.B_InstalSluzbyClick = B_InstalSluzbyClick;
    hooks.optionChanged = [before = hooks.optionChanged](TFrm_srvMain &window) {
        if (before)
            before(window);
        Ch_InstalSluzbaPropertiesEditValueChanged(window);
        E_CestaSluzbaPropertiesEditValueChanged(window);
    };
}

} // namespace zuna
