// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/web_remote_dialog.h"

#include <qrencode.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "ui/web_server.h"

namespace lumiroute::ui {

QImage QrCodeImage(const QString& text, int module) {
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M),
                                                          QRcode_free);
    if (!code) return {};
    constexpr int kQuiet = 4;  // modules of white around the code, as readers need
    const int side = (code->width + 2 * kQuiet) * module;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + kQuiet) * module, (y + kQuiet) * module, module, module, Qt::black);
    return image;
}

WebRemoteDialog::WebRemoteDialog(WebServer* server, const QString& problem, QWidget* parent)
    : QDialog(parent), server_(server) {
    setObjectName("WebRemoteDialog");
    setWindowTitle("Fernbedienung im Browser");
    auto* layout = new QVBoxLayout(this);
    if (!server || !server->Listening()) {
        server_ = nullptr;
        QString text =
            "Die Fernbedienung im Browser ist aus.\n\nSie wird mit einer Zeile in lumiroute.conf eingeschaltet,\n"
            "z. B. »web = 0.0.0.0:8080« für alle Netze dieses Rechners\noder »web = 8080« nur für diesen Rechner.";
        if (!problem.isEmpty()) text += "\n\n" + problem;
        auto* label = new QLabel(text, this);
        label->setObjectName("WebRemoteOff");
        layout->addWidget(label);
    } else {
        auto* addresses = new QLabel("Adresse im Browser des Handys:\n" + server->Urls().join("\n"), this);
        addresses->setObjectName("WebRemoteAddresses");
        addresses->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(addresses);
        code_ = new QLabel(this);
        code_->setObjectName("WebRemoteCode");
        QFont big = code_->font();
        big.setPixelSize(28);
        big.setBold(true);
        code_->setFont(big);
        code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(code_);
        qr_ = new QLabel(this);
        qr_->setObjectName("WebRemoteQr");
        layout->addWidget(qr_, 0, Qt::AlignHCenter);
        paused_ = new QLabel(this);
        paused_->setObjectName("WebRemotePaused");
        paused_->setStyleSheet("color: #b00000; font-weight: bold;");
        layout->addWidget(paused_);
        auto* note = new QLabel(
            "Auf diesem Rechner selbst braucht es keinen Code.\nDie Seite ist unverschlüsselt (HTTP): so privat wie "
            "das Netz,\nin dem sie läuft.",
            this);
        layout->addWidget(note);
        auto* sign_out = new QPushButton("Alle Telefone abmelden", this);
        sign_out->setObjectName("WebRemoteSignOut");
        sign_out->setToolTip("Jedes gekoppelte Telefon muss sich mit einem neuen Code wieder koppeln.");
        connect(sign_out, &QPushButton::clicked, this, [this] {
            server_->SignOutPhones();
            Refresh();
        });
        layout->addWidget(sign_out, 0, Qt::AlignLeft);
        // The pause runs out by itself; the window follows it without being asked.
        timer_ = new QTimer(this);
        timer_->setInterval(1000);
        connect(timer_, &QTimer::timeout, this, &WebRemoteDialog::Refresh);
        timer_->start();
        Refresh();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void WebRemoteDialog::Refresh() {
    if (!server_) return;
    const QString code = QString::fromStdString(server_->Code());
    if (code_->text() != "Code: " + code) {
        code_->setText("Code: " + code);
        const QStringList urls = server_->Urls();
        const QImage qr = urls.isEmpty() ? QImage() : QrCodeImage(urls.first() + "#code=" + code, 5);
        qr_->setPixmap(qr.isNull() ? QPixmap() : QPixmap::fromImage(qr));
        qr_->setVisible(!qr.isNull());
    }
    const auto paused = server_->PairingPausedFor();
    paused_->setText(
        paused ? QString("Kopplung angehalten: zu viele falsche Codes.\nWieder möglich in %1 s.").arg(paused->count())
               : QString());
    paused_->setVisible(paused.has_value());
}

}  // namespace lumiroute::ui
