// SPDX-License-Identifier: GPL-3.0-or-later
#include "show/show_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "base/atomic_write.h"
#include "base/file_read.h"
#include "controls/errors.h"

namespace lumiroute {

namespace {

[[noreturn]] void Fail(int err, const std::string& path) { throw FileError(FileErrorText(err, path)); }
[[noreturn]] void NotAShow(const std::string& path) { throw FileError(NotAShowText(path)); }

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int32_t ElementAt(std::span<const std::uint8_t, ShowData::kImageSize> image, std::size_t index) {
    const std::uint8_t* b = image.data() + 4 * index;
    return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                     std::uint32_t{b[3]} << 24);
}

// No show holds a negative step time or a channel value or step count outside 0..255: a
// file with one was never a show, and taking it would raise a range error later, after
// the show had been replaced.
bool HoldsAShow(std::span<const std::uint8_t, ShowData::kImageSize> image) {
    constexpr std::size_t kPlane = std::size_t{ShowData::kSteps} * ShowData::kScenes;
    for (std::size_t i = 0; i < kPlane; ++i)
        if (ElementAt(image, plTime * kPlane + i) < 0) return false;
    for (std::size_t i = plPan * kPlane; i < plSteps * kPlane; ++i) {
        const std::int32_t value = ElementAt(image, i);
        if (value < 0 || value > 255) return false;
    }
    // Only row 1 of the last plane holds counts; the other rows are carried unread.
    for (std::size_t s = 0; s < ShowData::kScenes; ++s) {
        const std::int32_t count = ElementAt(image, plSteps * kPlane + s);
        if (count < 0 || count > 255) return false;
    }
    return true;
}

}  // namespace

std::string FileErrorText(int err, const std::string& path) {
    switch (err) {
        case ENOENT: return IsFolder(FolderOf(path)) ? "Datei nicht gefunden" : "Ung\xC3\xBCltiger Dateiname";
        case ENOTDIR:
        case ENAMETOOLONG: return "Ung\xC3\xBCltiger Dateiname";
        case EMFILE:
        case ENFILE:
            return "Zu viele ge\xC3\xB6"
                   "ffnete Dateien";
        case EACCES:
        case EPERM:
        case EROFS: return "Dateizugriff verweigert";
        default: return "E/A-Fehler " + std::to_string(err);
    }
}

std::string NotAShowText(const std::string& path) { return "Die Datei" + path + " ist keine Showdatei."; }

void ReadShowFile(const std::string& path, std::span<std::uint8_t, ShowData::kImageSize> out) {
    const FileRead read = ReadRegularFile(path, std::as_writable_bytes(std::span<std::uint8_t>(out)));
    if (read.error != 0) Fail(read.error, path);
    if (read.not_regular) NotAShow(path);
    const std::size_t done = read.size;
    // Every show file has the full size: a shorter one is what a save cut short leaves,
    // and its beginning laid over the show in memory would make a show that is neither.
    if (done < out.size() || !HoldsAShow(out)) NotAShow(path);
}

void WriteShowFile(const std::string& path, std::span<const std::uint8_t> image) {
    const FileWrite write = WriteFileAtomically(path, image);
    if (write.not_regular) NotAShow(path);
    if (write.error != 0) Fail(write.error, path);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string ShowNameOf(const std::string& path) {
    std::string name = FileNameOf(path);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot, 4);
    return name;
}

}  // namespace lumiroute
