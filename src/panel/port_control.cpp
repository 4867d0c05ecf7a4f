#include "panel/port_control.h"

namespace lumiroute {

void PortControl::ChoosePort(MenuItem& item) {
    PortIndex = item.Tag;
    item.SetChecked(true);
    for (MenuItem* other : {&window_.LPT1, &window_.LPT2, &window_.LPT3})
        if (other != &item) other->SetChecked(false);
}

void PortControl::Start1Click() {
    if (dmx_.DmxOpen(PortIndex + 1) != 1) {
        host_.ShowWarning("Druckerport nicht vorhanden!");
        return;
    }
    window_.Druckerportauswhlen1.SetEnabled(false);
    window_.Start1.SetEnabled(false);
    window_.Stop1.SetEnabled(true);
    output_.Blackout();
    output_.SendFrame();
}

void PortControl::Stop1Click() {
    dmx_.DmxClose();
    window_.Druckerportauswhlen1.SetEnabled(true);
    window_.Start1.SetEnabled(true);
    window_.Stop1.SetEnabled(false);
}

}  // namespace lumiroute
