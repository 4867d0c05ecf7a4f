// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/osc_socket.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <chrono>
#include <iostream>

namespace lumiroute::ui {

OscSocket::OscSocket(remote::RemoteCore& core, const remote::OscSettings& settings, std::vector<remote::Cidr> allow)
    : settings_(settings), server_(core, std::move(allow), settings.reply_port, std::cerr) {
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    again_.setSingleShot(true);
    again_.setInterval(0);
    connect(&again_, &QTimer::timeout, this, [this] { Read(); });
    connect(&soon_, &QTimer::timeout, this, [this] { Flush(); });
    connect(&wake_, &QTimer::timeout, this, [this] { Flush(); });
    connect(&socket_, &QUdpSocket::readyRead, this, [this] { Read(); });
    // Once per event at most: the zero timer runs when the event is over.
    server_.on_pending = [this] {
        if (!soon_.isActive()) soon_.start();
    };
}

bool OscSocket::Listen(std::string& problem) {
    if (socket_.bind(QHostAddress(settings_.address), settings_.port)) return true;
    problem = socket_.errorString().toStdString();
    return false;
}

remote::OscServer::Millis OscSocket::Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void OscSocket::Read() {
    // A flood must not hold the window: past a batch, or past its time, the rest waits
    // for the next turn of the event loop, after whatever else is waiting.
    const auto started = std::chrono::steady_clock::now();
    for (int batch = 0; socket_.hasPendingDatagrams(); ++batch) {
        if (batch == kBatch || std::chrono::steady_clock::now() - started >= kBatchTime) {
            if (!again_.isActive()) again_.start();
            break;
        }
        const QNetworkDatagram d = socket_.receiveDatagram();
        const QByteArray data = d.data();
        bool ok = false;
        const quint32 from = d.senderAddress().toIPv4Address(&ok);
        if (!ok || d.senderPort() <= 0) continue;
        const remote::Endpoint sender{from, static_cast<std::uint16_t>(d.senderPort())};
        Send(server_.Receive(
            {reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size())}, sender,
            Now()));
    }
    Flush();
}

void OscSocket::Flush() {
    Send(server_.Poll(Now()));
    Aim();
}

void OscSocket::Aim() {
    const auto now = Now();
    const auto due = server_.NextWake(now);
    if (!due) {
        wake_.stop();
        return;
    }
    wake_.start(static_cast<int>(std::max<remote::OscServer::Millis>(0, *due - now)));
}

void OscSocket::Send(const std::vector<remote::Datagram>& datagrams) {
    for (const remote::Datagram& d : datagrams)
        socket_.writeDatagram(reinterpret_cast<const char*>(d.bytes.data()), static_cast<qint64>(d.bytes.size()),
                              QHostAddress(d.to.address), d.to.port);
}

}  // namespace lumiroute::ui
