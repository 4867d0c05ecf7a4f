// SPDX-License-Identifier: GPL-3.0-or-later
// Prints where the window's layout table puts controls, so that scripts driving the
// real window click what the table says rather than copies of its numbers.
// Usage: layout_position [NAME...]
// One line per control, "NAME LEFT TOP WIDTH HEIGHT", in pixels of the main window's
// client area (the offsets of every container around it added up); every control of
// the table when no name is given. Menu items have no place and are left out. An
// unknown name is an error.

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "panel/main_window.h"

namespace {

using lumiroute::ControlKind;
using lumiroute::ControlRow;

struct Place {
    int left, top, width, height;
};

}  // namespace

int main(int argc, char** argv) {
    // A container comes before what it holds, so one pass places every row.
    std::map<std::string_view, Place> places;
    for (const ControlRow& row : lumiroute::WindowLayout()) {
        if (row.kind == ControlKind::MenuItem) continue;
        Place p{row.left, row.top, row.width, row.height};
        if (auto parent = places.find(row.parent); parent != places.end()) {
            p.left += parent->second.left;
            p.top += parent->second.top;
        }
        places.emplace(row.name, p);
    }
    auto print = [](std::string_view name, const Place& p) {
        std::printf("%.*s %d %d %d %d\n", static_cast<int>(name.size()), name.data(), p.left, p.top, p.width, p.height);
    };
    if (argc < 2) {
        for (const ControlRow& row : lumiroute::WindowLayout())
            if (auto p = places.find(row.name); p != places.end()) print(row.name, p->second);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        auto p = places.find(argv[i]);
        if (p == places.end()) {
            std::fprintf(stderr, "layout_position: no control %s in the layout\n", argv[i]);
            return 1;
        }
        print(p->first, p->second);
    }
    return 0;
}
