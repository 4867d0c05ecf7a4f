#include "show/show_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>

#include "base/file_read.h"
#include "controls/errors.h"

namespace lumiroute {

namespace {

[[noreturn]] void Fail(int err, const std::string& path) { throw FileError(FileErrorText(err, path)); }
[[noreturn]] void NotAShow(const std::string& path) { throw FileError(NotAShowText(path)); }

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

std::string Join(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(errno, path);
        done += static_cast<std::size_t>(n);
    }
}

// The file that a write through `path` reaches: symbolic links are followed, so the
// link stays and its final target takes the new show. A missing final target is where
// such a write would create the file.
std::string FinalTarget(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), link, sizeof link);
        if (n < 0) Fail(errno, path);
        if (n == static_cast<ssize_t>(sizeof link)) Fail(ENAMETOOLONG, path);
        const std::string to(link, static_cast<std::size_t>(n));
        at = to.front() == '/' ? to : Join(FolderOf(at), to);
    }
    Fail(ELOOP, path);
}

// The temporary files of one show are "." + its name + "." + six characters; the name
// is cut where the whole would not fit the folder's longest name, so every show name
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
// applies, as to any new file) and locks it, which marks it as a save in progress.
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

// Removes what saves of this show left behind when they were killed: their temporary
// files carry no lock any more. One that a running save holds keeps its lock and stays.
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
void SyncFolder(const std::string& folder, const std::string& path) {
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0) return;  // a folder we may not read cannot be synced; the rename stands
    if (::fsync(dir.fd) != 0 && errno != EINVAL) Fail(errno, path);
}

// Truncates and writes the file itself: its inode, names, owner and mode stay, but a
// failure part-way leaves a short file, which Open refuses.
void WriteInPlace(const std::string& target, std::span<const std::uint8_t> image, const std::string& path) {
    Descriptor file{::open(target.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) Fail(errno, path);
    WriteAll(file.fd, image, path);
    if (::fsync(file.fd) != 0) Fail(errno, path);
    if (::close(file.Release()) != 0) Fail(errno, path);
}

enum class Replaced { kDone, kNotPossible };

// The save through a temporary file. kNotPossible where the temporary file cannot be
// made or cannot take the replaced file's owner; then nothing was changed.
Replaced WriteThroughTemp(const std::string& target, const struct stat* old, std::span<const std::uint8_t> image,
                          const std::string& path) {
    const std::string folder = FolderOf(target);
    const std::string prefix = TempPrefix(target);
    std::string name;
    Descriptor file{CreateTemp(folder, prefix, old ? old->st_mode & 0777 : 0666, name)};
    if (file.fd < 0) {
        if (old && (errno == EACCES || errno == EPERM)) return Replaced::kNotPossible;
        Fail(errno, path);
    }
    const std::string temp = Join(folder, name);
    try {
        if (old) {
            struct stat now {};
            if (::fstat(file.fd, &now) != 0) Fail(errno, path);
            if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
                ::fchown(file.fd, old->st_uid, old->st_gid) != 0) {
                if (errno != EPERM) Fail(errno, path);
                ::unlink(temp.c_str());
                return Replaced::kNotPossible;
            }
            // After the owner, whose change clears the set-id bits; the umask may have
            // taken bits away at creation too.
            if (::fchmod(file.fd, old->st_mode & 07777) != 0) Fail(errno, path);
        }
        WriteAll(file.fd, image, path);
        if (::fsync(file.fd) != 0) Fail(errno, path);
        // Renamed while still open and locked, so no other save takes it for a leftover.
        if (::rename(temp.c_str(), target.c_str()) != 0) Fail(errno, path);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::close(file.Release()) != 0) Fail(errno, path);
    SyncFolder(folder, path);
    RemoveLeftovers(folder, prefix);
    return Replaced::kDone;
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
    const std::string target = FinalTarget(path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) Fail(errno, path);
    if (exists) {
        if (!S_ISREG(old.st_mode)) NotAShow(path);
        // Refused as writing the file itself would be; the folder's rights, which alone
        // would allow the rename, do not make another's file ours.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) Fail(errno, path);
    }
    // The other names of a file with several would keep the old show after a rename.
    const bool several_names = exists && old.st_nlink > 1;
    if (!several_names && WriteThroughTemp(target, exists ? &old : nullptr, image, path) == Replaced::kDone) return;
    WriteInPlace(target, image, path);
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
