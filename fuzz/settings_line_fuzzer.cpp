// SPDX-License-Identifier: GPL-3.0-or-later
// Any text as the settings file, straight through its reader and the output's lines of
// it, and the output value it yields through the choice of the output, without a program around them, so that a
// run tries thousands of files a second. What the reader gives must be a setting in its
// forms:
//  - a value comes with the line it came from, is that line's trimmed text after "=",
//    under the key "output", and holds no blank at its ends, no comment, no line break
//    and no NUL; a file that says only "output = VALUE" gives it back as it is;
//  - a file that cannot be used says why in one line that names the file and line;
//  - every other message is one line naming the file and line, one per line at most.
// A value that names no network output or OLA makes the memory output or one that
// refuses every open with one line of reason. The values that do name one are left to
// the output_setting target, which keeps them off the network.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/message_text.h"
#include "base/settings.h"
#include "dmx/dmx_library.h"
#include "dmx/memory_dmx.h"
#include "dmx/settings_file.h"
#include "fuzz_support.h"

namespace lumiroute::fuzzing {
namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// Blanks as a line's ends hold them: a carriage return only at the end, where a file
// written on another system leaves it.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

// The line number that `where` ("FILE:LINE", or that and more) names in `file`, or 0.
std::size_t LineNamed(const std::string& where, const std::string& file) {
    if (where.rfind(file + ":", 0) != 0) return 0;
    std::size_t number = 0;
    for (std::size_t i = file.size() + 1; i < where.size() && std::isdigit(static_cast<unsigned char>(where[i])); ++i)
        number = std::min<std::size_t>(number * 10 + static_cast<std::size_t>(where[i] - '0'), 1'000'000);
    return number;
}

// An output that the text chooses without a network or the OLA daemon: a value that
// begins with none of their names, in any case.
bool StaysLocal(std::string_view value) {
    std::string head(value.substr(0, 6));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const std::string_view name : {"artnet", "sacn", "ola"})
        if (std::string_view(head).substr(0, name.size()) == name) return false;
    return true;
}

void CheckOutput(const std::string& value) {
    if (!StaysLocal(value)) return;
    std::ostringstream err;
    const std::unique_ptr<DmxInterface> dmx = CreateDmxInterface(value.c_str(), err);
    if (!dmx) Fault("no output made for \"" + value + "\"");
    if (value == "memory") {
        if (!dynamic_cast<MemoryDmx*>(dmx.get())) Fault("\"memory\" made another output");
        return;
    }
    if (dmx->DmxOpen(1) == 1) Fault("\"" + value + "\", no output's form, opened");
    const std::string said = err.str();
    if (said.empty() || said.back() != '\n' || !OneLine(said.substr(0, said.size() - 1)))
        Fault("a refused open of \"" + value + "\" said: " + said);
}

void Story(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchFolder() + "/lumiroute.conf";
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const std::vector<std::string_view> lines = Lines(text);

    Settings settings = Settings::Read(path);
    const OutputSetting setting = ReadOutputSetting(settings);
    std::ostringstream err;
    settings.ReportUnknownKeys(err);
    const std::string file = ShortForMessage(path);

    std::istringstream messages(err.str());
    std::size_t count = 0;
    for (std::string message; std::getline(messages, message); ++count) {
        const std::size_t at = LineNamed(message, file);
        if (at == 0 || at > lines.size()) Fault("a message names no line of the file: " + message);
    }
    if (count > lines.size()) Fault("more messages than lines");
    if (!err.str().empty() && err.str().back() != '\n') Fault("a message without its line end");

    if (!setting.problem.empty()) {
        if (!OneLine(setting.problem)) Fault("a reason of more than one line: " + setting.problem);
        const std::size_t at = LineNamed(setting.problem, file);
        if (at == 0 || at > lines.size()) Fault("a reason that names no line of the file: " + setting.problem);
        return;
    }
    if (setting.value.empty()) return;

    const std::string& value = setting.value;
    if (value.find_first_of("\n#") != std::string::npos || value.find('\0') != std::string::npos ||
        IsBlank(value.front()) || IsBlank(value.back()) || value.back() == '\r')
        Fault("the value \"" + value + "\" is not trimmed to one line");
    const std::size_t at = LineNamed(setting.origin, file);
    if (at == 0 || at > lines.size()) Fault("the value's origin \"" + setting.origin + "\" is no line of the file");
    const std::string_view line = lines[at - 1].substr(0, lines[at - 1].find('#'));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != "output" ||
        Trimmed(line.substr(equals + 1)) != value)
        Fault("the value \"" + value + "\" is not what line " + std::to_string(at) + " says");

    // The value written back as a file of its own reads the same.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "output = " << value << "\n";
    Settings reread = Settings::Read(path);
    const OutputSetting again = ReadOutputSetting(reread);
    std::ostringstream none;
    reread.ReportUnknownKeys(none);
    if (again.value != value || !again.problem.empty() || !none.str().empty())
        Fault("\"output = " + value + "\" reads back as \"" + again.value + "\"");

    CheckOutput(value);
}

}  // namespace
}  // namespace lumiroute::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumiroute::fuzzing::Guarded([&] { lumiroute::fuzzing::Story(data, size); });
    return 0;
}
