// Program entry: the application, its German standard texts, the DMX interface that
// the interface library's own setting chooses, and one session until the window closes.

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <csignal>

#include "dmx/dmx_library.h"
#include "ui/app_session.h"
#include "ui/glyphs.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = write(g_signal_pipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the program cleanly in every state, a modal box open before
// the main loop included: the handler only writes a byte, and the loop that reads it
// (whichever loop runs, nested or not) ends the session.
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
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumiroute");

    lumiroute::ui::InstallGermanStandardTexts();

    auto* style = new lumiroute::ui::HintPauseStyle(QStyleFactory::create("Fusion"));
    QApplication::setStyle(style);
    QApplication::setWindowIcon(lumiroute::ui::WindowIcon());

    auto dmx = lumiroute::CreateDmxInterfaceFromEnvironment();
    int rc = 0;
    {
        lumiroute::ui::AppSession session(*dmx, style);
        CatchTerminationSignals(&app, [&session] {
            session.Terminate();
            QApplication::quit();
        });
        session.Start();
        // A signal during start-up (its warning box open) ends here without a main loop.
        if (!session.Terminating()) rc = QApplication::exec();
    }
    return rc;
}
