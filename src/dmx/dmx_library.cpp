// SPDX-License-Identifier: GPL-3.0-or-later
#include "dmx/dmx_library.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

#include "base/ipv4.h"
#include "base/message_text.h"
#include "dmx/artnet_dmx.h"
#include "dmx/memory_dmx.h"
#include "dmx/ola_module.h"
#include "dmx/sacn_dmx.h"
#include "dmx/settings_file.h"

namespace lumiroute {

namespace {

constexpr const char* kSettingName = "LUMIROUTE_DMX";

// Where a setting came from, as the reason for its failure names it: what stands before
// the setting's value, "LUMIROUTE_DMX=" or "FILE:LINE: output = ".
struct SettingOrigin {
    std::string before_value;
};

std::unique_ptr<DmxInterface> Fail(const SettingOrigin& origin, std::string_view setting, std::string_view why,
                                   std::ostream& err) {
    std::string reason = origin.before_value + "\"" + ShortForMessage(setting) + "\": " + std::string(why);
    return std::make_unique<FailingDmx>(std::move(reason), err);
}

bool IsBackend(std::string_view setting, std::string_view name) {
    return setting == name ||
           (setting.size() > name.size() && setting.substr(0, name.size()) == name && setting[name.size()] == ':');
}

// The options every network output takes from `seams`, where there are some.
template <typename Options>
Options NetworkOptions(std::ostream& err, const OutputSeams* seams) {
    Options options;
    options.err = &err;
    if (seams) {
        options.clock = seams->clock;
        options.ports = seams->ports;
    }
    return options;
}

ArtNetOptions ArtNetOptionsFor(std::ostream& err, const OutputSeams* seams) {
    auto options = NetworkOptions<ArtNetOptions>(err, seams);
    if (seams) {
        options.interfaces = seams->interfaces ? seams->interfaces : [] { return std::vector<Ipv4Interface>{}; };
        options.local_port = 0;
    }
    return options;
}

SacnOptions SacnOptionsFor(std::ostream& err, const OutputSeams* seams) {
    auto options = NetworkOptions<SacnOptions>(err, seams);
    if (seams) options.cid = seams->sacn_cid;
    return options;
}

}  // namespace

FailingDmx::FailingDmx(std::string reason, std::ostream& err) : reason_(std::move(reason)), err_(err) {}

int FailingDmx::DmxOpen(int) {
    err_ << "DMX output not available: " << reason_ << std::endl;
    return 0;
}

namespace {

std::unique_ptr<DmxInterface> Create(std::string_view setting, const SettingOrigin& origin, std::ostream& err,
                                     const OutputSeams* seams) {
    if (setting.empty() || setting == "memory") return std::make_unique<MemoryDmx>();

    if (setting == "artnet" || setting.starts_with("artnet@")) {
        ArtNetOptions options = ArtNetOptionsFor(err, seams);
        const std::string_view interface = setting.size() > 7 ? setting.substr(7) : std::string_view();
        if (setting.size() > 6 && interface.empty())
            return Fail(origin, setting, "no interface after \"artnet@\"", err);
        return std::make_unique<ArtNetDmx>(ArtNetDiscovery{std::string(interface)}, options);
    }
    if (IsBackend(setting, "artnet")) {
        if (setting.size() <= 7) return Fail(origin, setting, "no host after \"artnet:\"", err);
        const std::string_view rest = setting.substr(7);
        const auto colon = rest.find(':');
        const std::string_view host = rest.substr(0, colon);
        if (host.empty()) return Fail(origin, setting, "no host after \"artnet:\"", err);
        std::optional<std::uint16_t> port = kArtNetUdpPort;
        if (colon != std::string_view::npos) port = ParsePort(rest.substr(colon + 1));
        if (!port) return Fail(origin, setting, "UDP port must be a number from 1 to 65535", err);
        ArtNetOptions options = ArtNetOptionsFor(err, seams);
        return std::make_unique<ArtNetDmx>(std::string(host), *port, options);
    }
    if (IsBackend(setting, "sacn")) {
        SacnOptions options = SacnOptionsFor(err, seams);
        if (setting.size() == 4) return std::make_unique<SacnDmx>(options);
        const std::string_view host = setting.substr(5);
        if (host.empty()) return Fail(origin, setting, "no host after \"sacn:\"; plain \"sacn\" is multicast", err);
        if (host.find(':') != std::string_view::npos)
            return Fail(origin, setting, "sACN always uses UDP port 5568; give only the host", err);
        return std::make_unique<SacnDmx>(std::string(host), options);
    }
    if (setting == "ola") {
        // The daemon's client connects and runs a thread of its own: past any seam.
        if (seams) return Fail(origin, setting, "the OLA output has no offline form", err);
#ifdef LUMIROUTE_HAVE_OLA
        OlaOptions options;
        options.err = &err;
        return LoadOlaOutput(OlaModuleCandidates(), options, origin.before_value + "ola", err);
#else
        return std::make_unique<FailingDmx>(origin.before_value + "ola: this build has no OLA support", err);
#endif
    }
    if (IsBackend(setting, "ola")) return Fail(origin, setting, "\"ola\" takes no options", err);
    return Fail(origin, setting,
                "unknown backend; use memory, artnet, artnet@IFACE, artnet:HOST[:PORT], sacn, sacn:HOST or ola", err);
}

}  // namespace

std::unique_ptr<DmxInterface> CreateDmxInterface(const char* setting, std::ostream& err, const OutputSeams* seams) {
    return Create(setting ? setting : "", SettingOrigin{std::string(kSettingName) + "="}, err, seams);
}

std::unique_ptr<DmxInterface> CreateDmxInterfaceFromSettings(const char* variable, Settings& settings,
                                                             std::ostream& err, const OutputSeams* seams) {
    // Declared either way, so that the line is no unknown key while the variable wins.
    const OutputSetting setting = ReadOutputSetting(settings);
    if (variable && *variable) {
        // The file then drives no output, but it still holds the remotes' lines: nobody
        // else would say why they stay off.
        if (!settings.Problem().empty()) err << settings.Problem() << "; the settings file is not used" << std::endl;
        return CreateDmxInterface(variable, err, seams);
    }
    if (!setting.problem.empty()) return std::make_unique<FailingDmx>(setting.problem, err);
    return Create(setting.value, SettingOrigin{setting.origin + ": output = "}, err, seams);
}

std::unique_ptr<DmxInterface> CreateDmxInterfaceFromEnvironment(Settings& settings) {
    return CreateDmxInterfaceFromSettings(std::getenv(kSettingName), settings, std::cerr);
}

}  // namespace lumiroute
