// Program entry: the application, its German standard texts, the DMX interface that
// the interface library's own setting chooses, and one session until the window closes.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "dmx/dmx_library.h"
#include "ui/app_session.h"
#include "ui/glyphs.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = write(g_signal_pipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed) end the program
// cleanly in every state, a modal box open before the main loop included: the handler
// only writes a byte, and the loop that reads it (whichever loop runs, nested or not)
// ends the session, which closes the output.
bool CatchTerminationSignals(QObject* owner, std::function<void()> on_signal) {
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [on_signal = std::move(on_signal)] {
        // Drain the pipe, or the notifier fires again at once and the loop spins.
        char bytes[64];
        while (read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {}
        on_signal();
    });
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

// How long the window system may take to let the application start. An X server that
// accepts the connection and never answers would hold the program for ever; one that
// answers at all is through this in milliseconds, a remote one in a second or two.
constexpr unsigned kToolkitStartSeconds = 10;

// Said when the window system cannot be reached, written ahead so that the signal
// handler below only writes it.
char g_no_answer_line[256] = "lumiroute: the display did not answer\n";

void OnToolkitStartTimeout(int) {
    [[maybe_unused]] auto n = write(STDERR_FILENO, g_no_answer_line, std::strlen(g_no_answer_line));
    _exit(1);
}

std::string DisplayName() {
    const char* display = std::getenv("DISPLAY");
    return display && *display ? display : "";
}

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
        // says it.
        if (unreachable && display.empty())
            (void)std::fputs("lumiroute: no display to show the window on (DISPLAY is not set)\n", stderr);
        else if (unreachable)
            (void)std::fprintf(stderr, "lumiroute: cannot connect to the display %s\n", display.c_str());
        else
            (void)std::fprintf(stderr, "lumiroute: the window system could not be started: %s\n",
                               qPrintable(text.section('\n', 0, 0)));
        // Inside the application's constructor nothing is open yet, and nothing of it
        // could be taken down safely.
        _exit(1);
    }
    g_held_messages->push_back({type, context.line, text, context.file ? context.file : "",
                                context.function ? context.function : "", context.category ? context.category : ""});
}

// The application, or one line on standard error and status 1 when it cannot start.
std::unique_ptr<QApplication> StartToolkit(int& argc, char** argv) {
    // A display name too long for the line is cut short, which still says what happened.
    (void)std::snprintf(g_no_answer_line, sizeof g_no_answer_line,
                        "lumiroute: the display %s did not answer within %u s\n", DisplayName().c_str(),
                        kToolkitStartSeconds);
    struct sigaction action {};
    action.sa_handler = OnToolkitStartTimeout;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    sigaction(SIGALRM, &action, &before);
    alarm(kToolkitStartSeconds);

    std::vector<HeldMessage> held;
    g_held_messages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    g_held_messages = nullptr;
    alarm(0);
    sigaction(SIGALRM, &before, nullptr);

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
    const auto app = StartToolkit(argc, argv);
    QApplication::setApplicationName("Lumiroute");

    auto* style = new lumiroute::ui::HintPauseStyle(QStyleFactory::create("Fusion"));
    QApplication::setStyle(style);
    QApplication::setWindowIcon(lumiroute::ui::WindowIcon());

    // Read once: each part that reads a line declares its keys, and only then is it known
    // which lines nobody reads.
    lumiroute::Settings settings = lumiroute::Settings::Read(lumiroute::SettingsFilePath());
    auto dmx = lumiroute::CreateDmxInterfaceFromEnvironment(settings);
    lumiroute::ui::RemoteSettings remotes = lumiroute::ui::ReadRemoteSettings(settings);
    settings.ReportUnknownKeys(std::cerr);
    int rc = 0;
    {
        lumiroute::ui::AppSession session(*dmx, style, std::move(remotes));
        CatchTerminationSignals(app.get(), [&session] {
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
