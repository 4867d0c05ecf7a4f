// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lumiroute {

// Fills a caller's buffer from a file through plain POSIX calls, and builds the path of a file in
// the user's configuration folder. The two functions share no state and do not call each other. A
// failed system call ends up as an errno in the result, while a folder that cannot be found gives
// an empty path.
FileRead ReadRegularFile(const std::filesystem::path& path, std::span<std::byte> into) {
    FileRead result;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        result.error = errno;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.not_regular = true;
        return result;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    // From here on no branch returns early, so each outcome reaches the close below.
    if (::fstat(fd, &st) != 0) {
        result.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        result.not_regular = true;
    } else {
        // One read may deliver less than was asked for, so the loop goes on until the buffer is
        // full or a read of 0 bytes marks the end of the file.
        while (result.size < into.size()) {
            const ssize_t n = ::read(fd, into.data() + result.size, into.size() - result.size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.error = errno;
                break;
            }
            if (n == 0) break;
            result.size += static_cast<std::size_t>(n);
        }
    }
    // An earlier failure keeps its own errno; close adds one only where nothing had gone wrong.
    if (::close(fd) != 0 && result.Ok()) result.error = errno;
    return result;
}

std::filesystem::path ConfigFilePath(std::string_view name) {
    // Relative values are invalid by the XDG rules and would depend on the working folder.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::filesystem::path(config) / "lumiroute" / name;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "lumiroute" / name;
    return {};
}

}  // namespace lumiroute
