// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the DMX interface that the interface library's own setting chooses,
// the start-up stages, which send the first frame while the application still starts,
// then the application, its German standard texts, and one session until the window
// closes.

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "dmx/dmx_library.h"
#include "ui/app_session.h"
#include "ui/glyphs.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void OnTerminate(int signal) {
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] auto n = write(g_signal_pipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed) end the program
// cleanly in every state, from the moment the output may open: the handler only writes
// the signal's number, and whoever reads it (the watch while the application starts,
// then whichever loop runs, nested or not) ends the program, which closes the output.
bool CatchTerminationSignals() {
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Started with `nohup`: the starter asked the program to outlive its terminal.
        struct sigaction inherited {};
        if (signal == SIGHUP && sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    return true;
}

void EndOnTerminationSignal(QObject* owner, std::function<void()> on_signal) {
    if (g_signal_pipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [on_signal = std::move(on_signal)] {
        // Drain the pipe, or the notifier fires again at once and the loop spins.
        char bytes[64];
        while (read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {}
        on_signal();
    });
}

// How long the window system may take to let the application start. An X server that
// accepts the connection and never answers would hold the program for ever; one that
// answers at all is through this in milliseconds, a remote one in a second or two.
constexpr int kToolkitStartSeconds = 10;

// What the program says on standard error before the application has started (the
// output's reasons, the settings file's unknown lines), held back and said once it has:
// where the display cannot be reached, its one line is all there is to say, as when
// nothing had been started before it. A file, not a pipe: a writer never blocks on it.
class HeldStandardError {
public:
    HeldStandardError() {
        held_ = memfd_create("lumiroute-stderr", MFD_CLOEXEC);
        saved_ = held_ >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
        if (saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) Forget();
    }
    HeldStandardError(const HeldStandardError&) = delete;
    HeldStandardError& operator=(const HeldStandardError&) = delete;
    ~HeldStandardError() { Release(); }

    // Standard error is itself again, and what was held goes out.
    void Release() {
        if (!Restore()) return;
        char bytes[4096];
        off_t at = 0;
        for (ssize_t n; (n = pread(held_, bytes, sizeof bytes, at)) > 0; at += n)
            if (write(STDERR_FILENO, bytes, static_cast<size_t>(n)) != n) break;
        Forget();
    }
    // Standard error is itself again, and what was held is dropped.
    void Drop() {
        Restore();
        Forget();
    }

private:
    bool Restore() {
        if (saved_ < 0) return false;
        (void)std::fflush(stderr);
        std::cerr.flush();
        dup2(saved_, STDERR_FILENO);
        return true;
    }
    void Forget() {
        for (int* fd : {&held_, &saved_})
            if (*fd >= 0) close(std::exchange(*fd, -1));
    }

    int held_ = -1;
    int saved_ = -1;
};
HeldStandardError* g_held_standard_error = nullptr;

// The output is open while the application starts, and is closed however the start
// ends early. Whoever ends it first (the application's constructor on its thread, the
// watch on its own) ends it alone: the other waits here until the process is gone.
std::mutex g_ending_start;
std::function<void()> g_close_output;

[[noreturn]] void EndStart(const std::string& line, int signal = 0) {
    g_ending_start.lock();
    if (g_held_standard_error) g_held_standard_error->Drop();
    if (!line.empty()) (void)std::fputs(line.c_str(), stderr);
    if (g_close_output) g_close_output();
    // A signal ends the program as it would have ended it without the handler.
    if (signal != 0) {
        (void)std::signal(signal, SIG_DFL);
        kill(getpid(), signal);
    }
    _exit(signal != 0 ? 128 + signal : 1);
}

std::string DisplayName() {
    const char* display = std::getenv("DISPLAY");
    return display && *display ? display : "";
}

// Watches the application's start from a thread of its own, since the constructor may
// block on a display that never answers: after the time limit, or on a termination
// signal meanwhile, the start ends with the output closed.
class ToolkitStartWatch {
public:
    ToolkitStartWatch() {
        if (pipe2(cancel_, O_CLOEXEC) != 0) cancel_[0] = cancel_[1] = -1;
        thread_ = std::thread([this] { Watch(); });
    }
    ~ToolkitStartWatch() {
        if (cancel_[1] >= 0) [[maybe_unused]]
            auto n = write(cancel_[1], "", 1);
        thread_.join();
        for (int fd : cancel_)
            if (fd >= 0) close(fd);
    }
    ToolkitStartWatch(const ToolkitStartWatch&) = delete;
    ToolkitStartWatch& operator=(const ToolkitStartWatch&) = delete;

private:
    void Watch() {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(kToolkitStartSeconds);
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd fds[2] = {{cancel_[0], POLLIN, 0}, {g_signal_pipe[0], POLLIN, 0}};
            const int n = poll(fds, 2, static_cast<int>(left));
            if (n < 0 && errno != EINTR) return;  // cannot watch: the start goes on unwatched
            if (fds[0].revents != 0) return;
            char signal = 0;
            if ((fds[1].revents & POLLIN) && read(g_signal_pipe[0], &signal, 1) == 1) EndStart("", signal);
        }
        EndStart("lumiroute: the display " + DisplayName() + " did not answer within " +
                 std::to_string(kToolkitStartSeconds) + " s\n");
    }

    int cancel_[2] = {-1, -1};
    std::thread thread_;
};

// Qt's messages while the application starts: held back, because when the window system
// cannot be reached Qt says so in several lines and then aborts, where one line and
// status 1 say it better; when it starts, they go out as they came.
struct HeldMessage {
    QtMsgType type;
    int line;
    QString text;
    std::string file, function, category;
};
std::vector<HeldMessage>* g_held_messages = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string display = DisplayName();
        bool unreachable = false;
        for (const HeldMessage& m : *g_held_messages) unreachable |= m.text.contains("could not connect to display");
        // Standard error is the only place left to say it; if even that fails, the status
        // says it. Nothing of the toolkit could be taken down safely from inside its
        // constructor, but the output can be.
        if (unreachable && display.empty())
            EndStart("lumiroute: no display to show the window on (DISPLAY is not set)\n");
        if (unreachable) EndStart("lumiroute: cannot connect to the display " + display + "\n");
        EndStart("lumiroute: the window system could not be started: " + text.section('\n', 0, 0).toStdString() + "\n");
    }
    g_held_messages->push_back({type, context.line, text, context.file ? context.file : "",
                                context.function ? context.function : "", context.category ? context.category : ""});
}

// The application, or one line on standard error and status 1 when it cannot start;
// `close_output` runs before the program ends that way.
std::unique_ptr<QApplication> StartToolkit(int& argc, char** argv, HeldStandardError& held_standard_error,
                                           std::function<void()> close_output) {
    g_close_output = std::move(close_output);
    g_held_standard_error = &held_standard_error;
    std::vector<HeldMessage> held;
    g_held_messages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    std::unique_ptr<QApplication> app;
    {
        const ToolkitStartWatch watch;
        app = std::make_unique<QApplication>(argc, argv);
    }
    qInstallMessageHandler(previous);
    g_held_messages = nullptr;
    g_close_output = nullptr;
    g_held_standard_error = nullptr;

    held_standard_error.Release();
    for (HeldMessage& m : held) {
        const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                         m.function.empty() ? nullptr : m.function.c_str(),
                                         m.category.empty() ? nullptr : m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    return app;
}

}  // namespace

int main(int argc, char** argv) {
    // Destroyed last, after the window.
    std::unique_ptr<QApplication> app;
    CatchTerminationSignals();
    HeldStandardError held_standard_error;

    // Read once: each part that reads a line declares its keys, and only then is it known
    // which lines nobody reads.
    lumiroute::Settings settings = lumiroute::Settings::Read(lumiroute::SettingsFilePath());
    auto dmx = lumiroute::CreateDmxInterfaceFromEnvironment(settings);
    lumiroute::ui::RemoteSettings remotes = lumiroute::ui::ReadRemoteSettings(settings);
    // The beat clock's lines; a bad value is a line here and that key's default. A file
    // that cannot be used at all has been said already, by the output.
    lumiroute::BeatSettings beat = lumiroute::ReadBeatSettings(settings);
    if (!beat.problem.empty() && settings.Problem().empty()) std::cerr << beat.problem << std::endl;
    settings.ReportUnknownKeys(std::cerr);
    int rc = 0;
    {
        lumiroute::ui::AppSession session(*dmx, nullptr, std::move(remotes));
        session.SetBeatSettings(std::move(beat));
        // The first frame need not wait for the display: the start-up stages run on the
        // models, and their warning box waits for the application.
        session.RunStartStages();
        app = StartToolkit(argc, argv, held_standard_error, [&session] { session.Logic().FormDestroy(); });
        QApplication::setApplicationName("Lumiroute");
        auto* style = new lumiroute::ui::HintPauseStyle(QStyleFactory::create("Fusion"));
        QApplication::setStyle(style);
        QApplication::setWindowIcon(lumiroute::ui::WindowIcon());
        session.SetStyle(style);

        EndOnTerminationSignal(app.get(), [&session] {
            session.Terminate();
            QApplication::quit();
        });
        session.Start();
        // The standard texts are first needed by a file dialog, well after the window.
        lumiroute::ui::InstallGermanStandardTexts();
        // A signal during start-up (its warning box open) ends here without a main loop.
        if (!session.Terminating()) rc = QApplication::exec();
    }
    return rc;
}
