#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "show/show_data.h"

namespace lumiroute::testing {

// A folder of its own under /tmp for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/lumiroute-test-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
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
