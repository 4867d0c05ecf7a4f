#include "show/show_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "controls/errors.h"

namespace lumiroute {

namespace {

[[noreturn]] void Fail(int err, const std::string& path) { throw FileError(FileErrorText(err, path)); }

// Closes the descriptor however the step ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int Release() {
        const int out = fd;
        fd = -1;
        return out;
    }
};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

std::size_t ReadShowFile(const std::string& path, std::span<std::uint8_t> out) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) Fail(errno, path);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(file.fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno, path);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (::close(file.Release()) != 0) Fail(errno, path);
    return done;
}

void WriteShowFile(const std::string& path, std::span<const std::uint8_t> image) {
    // The new content goes to a temporary file next to the target, so the rename that
    // replaces the target stays within one file system and is atomic.
    const std::string folder = FolderOf(path);
    std::string temp = (folder == "/" ? "" : folder) + "/." + FileNameOf(path) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    Descriptor file{::mkostemp(name.data(), O_CLOEXEC)};
    if (file.fd < 0) Fail(errno, path);
    temp = name.data();
    try {
        // The show keeps the mode of the file it replaces; a new one gets the usual
        // mode for new files.
        struct stat st {};
        mode_t mode;
        if (::stat(path.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(file.fd, mode) != 0) Fail(errno, path);
        std::size_t done = 0;
        while (done < image.size()) {
            const ssize_t n = ::write(file.fd, image.data() + done, image.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail(errno, path);
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(file.fd) != 0) Fail(errno, path);
        if (::close(file.Release()) != 0) Fail(errno, path);
        if (::rename(temp.c_str(), path.c_str()) != 0) Fail(errno, path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ShowNameOf(const std::string& path) {
    std::string name = FileNameOf(path);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot, 4);
    return name;
}

}  // namespace lumiroute
