// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/port_control.h"

#include "panel/main_window.h"

namespace lumiroute {

DmxMenuControls DmxMenuControls::Of(const MainWindow& w) {
    DmxMenuControls m;
    m.Druckerportauswhlen1 = &w.Get<MenuItem>("Druckerportauswhlen1");
    m.Start1 = &w.Get<MenuItem>("Start1");
    m.Stop1 = &w.Get<MenuItem>("Stop1");
    m.LPT = {&w.Get<MenuItem>("LPT1"), &w.Get<MenuItem>("LPT2"), &w.Get<MenuItem>("LPT3")};
    return m;
}

void PortControl::Bind() {
    menu_.Start1->OnClick = [this] { Start1Click(); };
    menu_.Stop1->OnClick = [this] { Stop1Click(); };
    for (MenuItem* item : menu_.LPT) item->OnClick = [this, item] { ChoosePort(*item); };
}

void PortControl::ChoosePort(MenuItem& item) {
    port_index_ = item.Tag();
    item.SetChecked(true);
    for (MenuItem* other : menu_.LPT)
        if (other != &item) other->SetChecked(false);
}

void PortControl::Start1Click() {
    if (dmx_.DmxOpen(port_index_ + 1) != 1) {
        host_.ShowWarning("Druckerport nicht vorhanden!");
        return;
    }
    menu_.Druckerportauswhlen1->SetEnabled(false);
    menu_.Start1->SetEnabled(false);
    menu_.Stop1->SetEnabled(true);
    output_.Blackout();
    output_.SendFrame();
}

void PortControl::Stop1Click() {
    dmx_.DmxClose();
    menu_.Druckerportauswhlen1->SetEnabled(true);
    menu_.Start1->SetEnabled(true);
    menu_.Stop1->SetEnabled(false);
}

}  // namespace lumiroute
