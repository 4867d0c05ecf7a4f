// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>

namespace lumiroute {

namespace {

// The failed step's errno, carried out of the nested steps to the one place that
// reports it.
struct Failure {
    int error;
};
[[noreturn]] void Fail(int err) { throw Failure{err}; }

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

std::string Join(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno);
        done += static_cast<std::size_t>(n);
    }
}

// The file that a write through `path` reaches: symbolic links are followed, so the
// link stays and its final target takes the new content. A missing final target is where
// such a write would create the file.
std::string FinalTarget(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), link, sizeof link);
        if (n < 0) Fail(errno);
        if (n == static_cast<ssize_t>(sizeof link)) Fail(ENAMETOOLONG);
        const std::string to(link, static_cast<std::size_t>(n));
        at = to.front() == '/' ? to : Join(FolderOf(at), to);
    }
    Fail(ELOOP);
}

// The temporary files of one file are "." + its name + "." + six characters; the name
// is cut where the whole would not fit the folder's longest name, so every name
// that fits has a temporary name that fits too.
constexpr std::size_t kTempSuffix = 6;
std::string TempPrefix(const std::string& target) {
    const std::string folder = FolderOf(target);
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t name_max = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    std::string name = FileNameOf(target);
    const std::size_t room = name_max > kTempSuffix + 2 ? name_max - kTempSuffix - 2 : 0;
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
        name.resize(cut);
    }
    return "." + name + ".";
}

// Creates a new temporary file in `folder` with the given mode (the process's umask
// applies, as to any new file) and locks it, which marks it as a write in progress.
int CreateTemp(const std::string& folder, const std::string& prefix, mode_t mode, std::string& name) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (std::size_t i = 0; i < kTempSuffix; ++i) name += kChars[pick(random)];
        const int fd = ::open(Join(folder, name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Removes what writes of this file left behind when they were killed: their temporary
// files carry no lock any more. One that a running write holds keeps its lock and stays.
void RemoveLeftovers(const std::string& folder, const std::string& prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kTempSuffix || name.compare(0, prefix.size(), prefix) != 0) continue;
        Descriptor file{::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
        struct stat held {};
        struct stat named {};
        if (file.fd < 0 || ::fstat(file.fd, &held) != 0 || !S_ISREG(held.st_mode)) continue;
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
        if (::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            ::unlinkat(dir_fd, name.c_str(), 0);
    }
    ::closedir(dir);
}

// A rename is durable only once the folder that holds the new name is on disk too.
void SyncFolder(const std::string& folder) {
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return;  // a folder we may not read cannot be synced; the rename stands
    if (::fsync(dir.fd) != 0 && errno != EINVAL) Fail(errno);
}

// Truncates and writes the file itself: its inode, names, owner and mode stay, but a
// failure part-way leaves a short file, which a reader must refuse.
void WriteInPlace(const std::string& target, std::span<const std::uint8_t> bytes) {
    Descriptor file{::open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) Fail(errno);
    WriteAll(file.fd, bytes);
    if (::fsync(file.fd) != 0) Fail(errno);
    if (::close(file.Release()) != 0) Fail(errno);
}

enum class Replaced { kDone, kNotPossible };

// The write through a temporary file. kNotPossible where the temporary file cannot be
// made or cannot take the replaced file's owner; then nothing was changed.
Replaced WriteThroughTemp(const std::string& target, const struct stat* old, std::span<const std::uint8_t> bytes) {
    const std::string folder = FolderOf(target);
    const std::string prefix = TempPrefix(target);
    std::string name;
    Descriptor file{CreateTemp(folder, prefix, old ? old->st_mode & 0777 : 0666, name)};
    if (file.fd < 0) {
        if (old && (errno == EACCES || errno == EPERM)) return Replaced::kNotPossible;
        Fail(errno);
    }
    const std::string temp = Join(folder, name);
    try {
        if (old) {
            struct stat now {};
            if (::fstat(file.fd, &now) != 0) Fail(errno);
            if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
                ::fchown(file.fd, old->st_uid, old->st_gid) != 0) {
                if (errno != EPERM) Fail(errno);
                ::unlink(temp.c_str());
                return Replaced::kNotPossible;
            }
            // After the owner, whose change clears the set-id bits; the umask may have
            // taken bits away at creation too.
            if (::fchmod(file.fd, old->st_mode & 07777) != 0) Fail(errno);
        }
        WriteAll(file.fd, bytes);
        if (::fsync(file.fd) != 0) Fail(errno);
        // Renamed while still open and locked, so no other write takes it for a leftover.
        if (::rename(temp.c_str(), target.c_str()) != 0) Fail(errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::close(file.Release()) != 0) Fail(errno);
    SyncFolder(folder);
    RemoveLeftovers(folder, prefix);
    return Replaced::kDone;
}

}  // namespace

FileWrite WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    try {
        const std::string target = FinalTarget(path);
        struct stat old {};
        const bool exists = ::stat(target.c_str(), &old) == 0;
        if (!exists && errno != ENOENT) Fail(errno);
        if (exists) {
            if (!S_ISREG(old.st_mode)) return {.error = 0, .not_regular = true};
            // Refused as writing the file itself would be; the folder's rights, which
            // alone would allow the rename, do not make another's file ours.
            if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno);
        }
        // The other names of a file with several would keep the old content after a rename.
        const bool several_names = exists && old.st_nlink > 1;
        if (!several_names && WriteThroughTemp(target, exists ? &old : nullptr, bytes) == Replaced::kDone) return {};
        WriteInPlace(target, bytes);
        return {};
    } catch (const Failure& failure) {
        return {.error = failure.error, .not_regular = false};
    }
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

}  // namespace lumiroute
