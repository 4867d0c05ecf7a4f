// SPDX-License-Identifier: GPL-3.0-or-later
// Show files against real files and injected faults: other owners, links, locked
// folders, a full disk, a save killed part-way, and files that are no show at all.
// What needs another user or a mount runs in a child process, which reports back
// through a pipe what the program showed.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dmx/sacn_cid.h"
#include "program_fixture.h"
#include "show/show_file.h"

namespace lumiroute::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr uid_t kNobody = 65534;
const std::string kDenied = "error: Dateizugriff verweigert";

// A valid show whose every element is `v`: two of them differ in every element, so a
// file mixed of both is seen wherever the mix lies.
Bytes Filled(std::uint8_t v) {
    Bytes image(ShowData::kImageSize, 0);
    for (std::size_t i = 0; i < image.size(); i += 4) image[i] = v;
    return image;
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
struct stat Stat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}
// The names in a folder, sorted, hidden ones too.
std::string Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

// Runs `setup` and then `body` in a child process and returns what they returned; a
// setup that returns text ("skip: ...") stops the child there.
std::string InChild(const std::function<std::string()>& setup, const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return "skip: no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string out;
        try {
            out = setup();
            if (out.empty()) out = body();
        } catch (const std::exception& e) {
            out = std::string("exception: ") + e.what();
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(pipe_fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string out;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

std::string BecomeNobody() {
    if (::geteuid() != 0) return "";  // already unprivileged
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        return "skip: cannot become nobody";
    return "";
}

// Bounds a step that would hang for good if the program blocked.
struct Deadline {
    explicit Deadline(unsigned seconds) { ::alarm(seconds); }
    ~Deadline() { ::alarm(0); }
};

class FileFaultsTest : public ProgramTest {
protected:
    FileFaultsTest() {
        char pattern[] = "/tmp/lumiroute-faults-XXXXXX";
        dir = ::mkdtemp(pattern);
        ::chmod(dir.c_str(), 0755);  // nobody must reach the folders inside
        StartUp();
    }
    ~FileFaultsTest() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string Path(const std::string& name) { return dir + "/" + name; }
    std::string Log() {
        std::string out;
        for (const auto& line : host.log) out += line + "\n";
        return out;
    }
    void SaveAs(const std::string& path, bool overwrite = true) {
        host.dialog_answers.push_back(path);
        host.confirm_answers.push_back(overwrite);
        User([&] { program.Files.FileSaveAs(); });
    }
    void Open(const std::string& path) {
        host.dialog_answers.push_back(path);
        User([&] { w.Get<MenuItem>("ffnen1").Click(); });
    }
    std::string Confirmation(const std::string& path) {
        return "confirm: Die Datei" + path +
               " existiert bereits. \xC3\x9C"
               "berschreiben?\n";
    }

    std::string dir;
    const Bytes old_show = Filled(0x11);
    const Bytes new_show = Filled(0x22);
};

TEST_F(FileFaultsTest, SavesKeepLinksOwnersModesAndNames) {
    program.Show.ReadImage(new_show);
    const bool root = ::geteuid() == 0;
    fs::create_directories(Path("shows"));
    fs::create_directories(Path("real"));

    // Another user's file saved by root stays that user's, with its mode.
    if (root) {
        Write(Path("shows/theirs.lrt"), old_show);
        ::chown(Path("shows/theirs.lrt").c_str(), kNobody, kNobody);
        ::chmod(Path("shows/theirs.lrt").c_str(), 0640);
        SaveAs(Path("shows/theirs.lrt"));
        const struct stat st = Stat(Path("shows/theirs.lrt"));
        EXPECT_EQ(st.st_uid, kNobody);
        EXPECT_EQ(st.st_gid, kNobody);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Read(Path("shows/theirs.lrt")), new_show);
        fs::remove(Path("shows/theirs.lrt"));
    }

    // A file with two names: both see the new show.
    Write(Path("shows/a.lrt"), old_show);
    fs::create_hard_link(Path("shows/a.lrt"), Path("real/b.lrt"));
    const ino_t inode = Stat(Path("shows/a.lrt")).st_ino;
    SaveAs(Path("shows/a.lrt"));
    EXPECT_EQ(Read(Path("real/b.lrt")), new_show);
    EXPECT_EQ(Stat(Path("shows/a.lrt")).st_ino, inode);
    fs::remove(Path("shows/a.lrt"));
    fs::remove(Path("real/b.lrt"));

    // A chain of links, one relative: the links stay, the final target takes the show,
    // and no temporary file is left in either folder. A dangling link creates its target.
    Write(Path("real/show.lrt"), old_show);
    fs::create_symlink("../real/show.lrt", Path("shows/mid.lrt"));
    fs::create_symlink(Path("shows/mid.lrt"), Path("shows/link.lrt"));
    fs::create_symlink(Path("real/new.lrt"), Path("shows/dangling.lrt"));
    SaveAs(Path("shows/link.lrt"));
    SaveAs(Path("shows/dangling.lrt"));
    EXPECT_TRUE(S_ISLNK(Stat(Path("shows/link.lrt")).st_mode));
    EXPECT_TRUE(S_ISLNK(Stat(Path("shows/mid.lrt")).st_mode));
    EXPECT_TRUE(S_ISLNK(Stat(Path("shows/dangling.lrt")).st_mode));
    EXPECT_EQ(Read(Path("real/show.lrt")), new_show);
    EXPECT_EQ(Read(Path("real/new.lrt")), new_show);
    EXPECT_EQ(Listing(Path("shows")), "dangling.lrt link.lrt mid.lrt");
    EXPECT_EQ(Listing(Path("real")), "new.lrt show.lrt");

    // A new show gets the usual mode of new files, a replaced one keeps its own, even
    // where the umask would take bits away.
    const mode_t mask = ::umask(077);
    Write(Path("kept.lrt"), old_show);
    ::chmod(Path("kept.lrt").c_str(), 0664);
    SaveAs(Path("kept.lrt"));
    SaveAs(Path("fresh.lrt"));
    ::umask(mask);
    EXPECT_EQ(Stat(Path("kept.lrt")).st_mode & 07777, 0664u);
    EXPECT_EQ(Stat(Path("fresh.lrt")).st_mode & 07777, 0600u);

    // A name of 255 bytes saves. What killed saves left is removed, but not a temporary
    // file that a running save still holds.
    const std::string longest(255 - 4, 'x');
    const std::string name = longest + ".lrt";
    const std::string stale = Path("." + longest.substr(0, 247) + ".AbC123");
    const std::string held = Path("." + longest.substr(0, 247) + ".XyZ789");
    Write(stale, old_show);
    Write(held, old_show);
    const int hold = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(hold, LOCK_EX), 0);
    host.log.clear();
    SaveAs(Path(name));
    EXPECT_EQ(Log(), "save dialog\n");
    EXPECT_EQ(Read(Path(name)), new_show);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    ::close(hold);

    // Saving onto something that is no show file refuses and leaves it as it was.
    ::mkfifo(Path("fifo.lrt").c_str(), 0644);
    host.log.clear();
    {
        Deadline deadline(10);
        SaveAs(Path("fifo.lrt"));
    }
    EXPECT_EQ(Log(), "save dialog\n" + Confirmation(Path("fifo.lrt")) + "error: Die Datei" + Path("fifo.lrt") +
                         " ist keine Showdatei.\n");
    EXPECT_TRUE(S_ISFIFO(Stat(Path("fifo.lrt")).st_mode));
}

TEST_F(FileFaultsTest, AnUnprivilegedUserSavesOnlyWhatItMayWrite) {
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? kNobody : ::getuid();
    const gid_t group = root ? kNobody : ::getgid();
    enum Outcome { kRefused, kInPlace, kReplaced };
    const struct {
        const char* what;
        bool root_folder;  // else the user's own
        mode_t folder_mode;
        bool exists;
        bool root_file;  // else the user's own
        mode_t file_mode;
        Outcome outcome;
    } rows[] = {
        {"own read-only file", false, 0755, true, false, 0444, kRefused},
        {"own file", false, 0755, true, false, 0600, kReplaced},
        {"another's file in an open folder", true, 0777, true, true, 0644, kRefused},
        {"another's file it may write", true, 0777, true, true, 0666, kInPlace},
        {"own file in a closed folder", true, 0755, true, false, 0644, kInPlace},
        {"new file in a closed folder", true, 0755, false, false, 0, kRefused},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (!root && (r.root_folder || r.root_file)) continue;  // needs a second owner
        const std::string folder = Path("f" + std::to_string(++n));
        const std::string path = folder + "/Show.lrt";
        fs::create_directory(folder);
        ::chown(folder.c_str(), r.root_folder ? 0 : user, r.root_folder ? 0 : group);
        ::chmod(folder.c_str(), r.folder_mode);
        if (r.exists) {
            Write(path, old_show);
            ::chown(path.c_str(), r.root_file ? 0 : user, r.root_file ? 0 : group);
            ::chmod(path.c_str(), r.file_mode);
        }
        const struct stat before = Stat(path);
        // Held open, so its inode cannot be reused by a file that replaced it.
        const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);

        // Save to the show's file and Save As onto it, as the user.
        program.Show.ReadImage(new_show);
        program.State.ShowFileName = path;
        host.log.clear();
        const std::string seen = InChild(BecomeNobody, [&] {
            User([&] { program.Files.FileSave(); });
            SaveAs(path);
            return Log() + "initial folder: " + w.SaveDialog1.initial_dir;
        });
        if (held >= 0) ::close(held);
        if (seen.rfind("skip:", 0) == 0) GTEST_SKIP() << seen;

        const std::string error = r.outcome == kRefused ? kDenied + "\n" : "";
        EXPECT_EQ(seen, error + "save dialog\n" + (r.exists ? Confirmation(path) : "") + error +
                            "initial folder: " + (r.outcome == kRefused ? "C:" : folder));
        EXPECT_EQ(Listing(folder), r.exists || r.outcome != kRefused ? "Show.lrt" : "");
        if (!r.exists) continue;
        const struct stat after = Stat(path);
        EXPECT_EQ(Read(path), r.outcome == kRefused ? old_show : new_show);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino == before.st_ino, r.outcome != kReplaced);
    }
}

TEST_F(FileFaultsTest, ADiskFullInTheMiddleOfASaveKeepsTheOldShow) {
    // A tmpfs with room for one show and half another, in a mount namespace of the child's own.
    const std::string disk = Path("disk");
    fs::create_directory(disk);
    program.Show.ReadImage(new_show);
    const std::string seen = InChild(
        [&]() -> std::string {
            if (::unshare(CLONE_NEWNS) != 0) return "skip: no mount namespace of our own";
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "skip: mounts are shared";
            if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=600k") != 0) return "skip: no tmpfs";
            return "";
        },
        [&] {
            Write(disk + "/Old.lrt", old_show);
            SaveAs(disk + "/Old.lrt");
            SaveAs(disk + "/New.lrt");
            return Log() + "old show intact: " + (Read(disk + "/Old.lrt") == old_show ? "yes" : "no") +
                   "\nfolder: " + Listing(disk) + "\nshow file: " + program.State.ShowFileName;
        });
    if (seen.rfind("skip:", 0) == 0) GTEST_SKIP() << seen;
    EXPECT_EQ(seen, "save dialog\n" + Confirmation(disk + "/Old.lrt") +
                        "error: E/A-Fehler 28\nsave dialog\nerror: E/A-Fehler 28\n"
                        "old show intact: yes\nfolder: Old.lrt\nshow file: Unbenannt");
}

TEST_F(FileFaultsTest, ASaveKilledPartWayLeavesTheOldOrTheNewShowNeverAMix) {
    const std::string path = Path("Show.lrt");
    Write(path, old_show);
    std::minstd_rand random(8);
    for (int round = 0; round < 30; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Saves the two shows by turns, telling the parent before each save.
            for (int i = 0; i < 10000; ++i) {
                if (::write(ready[1], "s", 1) != 1) ::_exit(1);
                WriteShowFile(path, i % 2 ? old_show : new_show);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char c;
        for (int saves = 1 + round % 3; saves > 0; --saves) ASSERT_EQ(::read(ready[0], &c, 1), 1);
        volatile unsigned sink = 0;  // a varying delay, so the kill lands anywhere in a save
        for (unsigned spin = random() % 2000000; spin > 0; --spin) sink = spin;
        (void)sink;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(ready[0]);
        const Bytes now = Read(path);
        ASSERT_TRUE(now == old_show || now == new_show) << "round " << round << ": " << now.size() << " bytes";
    }
    // The next save clears whatever temporary files the killed ones left.
    WriteShowFile(path, new_show);
    EXPECT_EQ(Listing(dir), "Show.lrt");
    EXPECT_EQ(Read(path), new_show);
}

TEST_F(FileFaultsTest, OpenRefusesAtOnceWhatIsNoRegularFile) {
    ::mkfifo(Path("fifo.lrt").c_str(), 0644);
    fs::create_directory(Path("folder.lrt"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = Path("socket.lrt");
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const Bytes before = [&] {
        Bytes image(ShowData::kImageSize);
        program.Show.WriteImage(std::span<std::uint8_t, ShowData::kImageSize>(image.data(), image.size()));
        return image;
    }();
    for (const std::string& path : {Path("fifo.lrt"), Path("folder.lrt"), socket_path, std::string("/dev/zero")}) {
        host.log.clear();
        dmx.Clear();
        {
            Deadline deadline(10);
            Open(path);
        }
        EXPECT_EQ(Log(), "open dialog\nerror: Die Datei" + path + " ist keine Showdatei.\n");
        Bytes now(ShowData::kImageSize);
        program.Show.WriteImage(std::span<std::uint8_t, ShowData::kImageSize>(now.data(), now.size()));
        EXPECT_EQ(now, before) << path;
        EXPECT_EQ(program.State.ShowFileName, "Unbenannt");
        EXPECT_EQ(w.Get<Control>("LabelShowName").Caption(), "Show1");
        EXPECT_EQ(w.OpenDialog1.initial_dir, "C:");
        EXPECT_EQ(dmx.Count(RecordingDmx::Op::Set), 0);
    }
    ::close(sock);
}

TEST_F(FileFaultsTest, ASourceIdPathThatIsNoRegularFileIsLeftAloneAndUsedForThisRunOnly) {
    ::mkfifo(Path("fifo-cid").c_str(), 0644);
    fs::create_directory(Path("folder-cid"));
    for (const std::string& path : {Path("fifo-cid"), Path("folder-cid")}) {
        std::ostringstream err;
        {
            Deadline deadline(10);
            InstallationCid(path, err);
        }
        EXPECT_NE(err.str().find("not a regular file; using "), std::string::npos) << err.str();
        const struct stat st = Stat(path);
        EXPECT_TRUE(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode)) << path;
    }
    EXPECT_EQ(Listing(dir), "fifo-cid folder-cid");
}

}  // namespace
}  // namespace lumiroute::testing
