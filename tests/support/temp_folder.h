// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "show/show_data.h"

namespace lumiroute::testing {

// A folder of its own for one test, removed with everything in it: in the first of
// `bases` that takes one (a test that saves often may ask for /dev/shm first, since
// every save syncs its file and folder).
class TempFolder {
public:
    explicit TempFolder(std::initializer_list<const char*> bases = {"/tmp"}) {
        for (const char* base : bases) {
            std::string pattern = std::string(base) + "/lumiroute-test-XXXXXX";
            if (mkdtemp(pattern.data())) {
                path_ = pattern;
                return;
            }
        }
    }
    bool Made() const { return !path_.empty(); }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string Path(const std::string& name) const { return path_ + "/" + name; }

    // Writes `show` as a show file named `name`; returns its path.
    std::string WriteShow(const std::string& name, const ShowData& show) const {
        auto image = std::make_unique<ShowData::Image>();
        show.WriteImage(*image);
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image->data()), image->size());
        return path;
    }

private:
    std::string path_;
};

}  // namespace lumiroute::testing
