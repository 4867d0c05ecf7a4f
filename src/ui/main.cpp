// Program entry: the application, its German standard texts, the DMX interface that
// the interface library's own setting chooses, and one session until the window closes.

#include <QApplication>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <csignal>
#include <unistd.h>

#include "dmx/dmx_library.h"
#include "ui/app_session.h"
#include "ui/glyphs.h"

namespace {

int g_signal_pipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumiroute");

    lumiroute::ui::InstallGermanStandardTexts();

    auto* style = new lumiroute::ui::HintPauseStyle(QStyleFactory::create("Fusion"));
    QApplication::setStyle(style);
    QApplication::setWindowIcon(lumiroute::ui::WindowIcon());

    // A terminated program still closes its DMX output on the way out.
    if (pipe(g_signal_pipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QApplication::quit(); });
        std::signal(SIGTERM, OnTerminate);
        std::signal(SIGINT, OnTerminate);
    }

    auto dmx = lumiroute::CreateDmxInterfaceFromEnvironment();
    int rc = 0;
    {
        lumiroute::ui::AppSession session(*dmx, style);
        session.Start();
        rc = QApplication::exec();
    }
    return rc;
}
