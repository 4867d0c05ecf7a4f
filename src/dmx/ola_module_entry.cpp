// SPDX-License-Identifier: GPL-3.0-or-later
// The one symbol the OLA module exports (see dmx/ola_module.h); everything else in it,
// the client library's users and its own copy of the pacer, stays hidden.
#include <exception>
#include <type_traits>

#include "dmx/ola_dmx.h"
#include "dmx/ola_module.h"

extern "C" __attribute__((visibility("default"))) lumiroute::DmxInterface* LUMIROUTE_OLA_ENTRY(
    const lumiroute::OlaOptions* options) {
    static_assert(std::is_same_v<decltype(&LUMIROUTE_OLA_ENTRY), lumiroute::OlaEntry>);
    try {
        return new lumiroute::OlaDmx(*options);
    } catch (const std::exception&) {
        return nullptr;  // no thread for its link: the loader reports it
    }
}
