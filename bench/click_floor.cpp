// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for click_latency.sh: the barest Qt widget that sends a datagram on a left
// release, with nothing between the toolkit's event and the send. It takes no focus, so
// clicking it never takes the activation from the program measured beside it.
//
//   click_floor PORT X Y   (sends to 127.0.0.1:PORT; the window's top-left at X,Y)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdint>
#include <cstdlib>

namespace {

class FloorWidget : public QWidget {
public:
    explicit FloorWidget(int port) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
        setWindowTitle("click-floor");
        setWindowFlags(Qt::Window | Qt::WindowDoesNotAcceptFocus);
        setFixedSize(120, 60);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::darkCyan);
        setPalette(pal);
        setAutoFillBackground(true);
    }
    ~FloorWidget() override { ::close(fd_); }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        ++count_;
        sendto(fd_, &count_, sizeof count_, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to_),
               sizeof to_);
    }

private:
    int fd_;
    sockaddr_in to_{};
    std::uint32_t count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) return 2;
    FloorWidget w(std::atoi(argv[1]));
    w.move(std::atoi(argv[2]), std::atoi(argv[3]));
    w.show();
    return QApplication::exec();
}
