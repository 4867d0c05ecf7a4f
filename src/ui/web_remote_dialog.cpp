#include "ui/web_remote_dialog.h"

#include <qrencode.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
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

WebRemoteDialog::WebRemoteDialog(const WebServer* server, const QString& problem, QWidget* parent) : QDialog(parent) {
    setObjectName("WebRemoteDialog");
    setWindowTitle("Fernbedienung im Browser");
    auto* layout = new QVBoxLayout(this);
    if (!server || !server->Listening()) {
        QString text =
            "Die Fernbedienung im Browser ist aus.\n\nSie wird mit einer Zeile in lumiroute.conf eingeschaltet,\n"
            "z. B. »web = 0.0.0.0:8080« für alle Netze dieses Rechners\noder »web = 8080« nur für diesen Rechner.";
        if (!problem.isEmpty()) text += "\n\n" + problem;
        auto* label = new QLabel(text, this);
        label->setObjectName("WebRemoteOff");
        layout->addWidget(label);
    } else {
        const QStringList urls = server->Urls();
        const QString code = QString::fromStdString(server->Code());
        auto* addresses = new QLabel("Adresse im Browser des Handys:\n" + urls.join("\n"), this);
        addresses->setObjectName("WebRemoteAddresses");
        addresses->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(addresses);
        auto* code_label = new QLabel("Code: " + code, this);
        code_label->setObjectName("WebRemoteCode");
        QFont big = code_label->font();
        big.setPixelSize(28);
        big.setBold(true);
        code_label->setFont(big);
        code_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(code_label);
        if (!urls.isEmpty()) {
            const QImage qr = QrCodeImage(urls.first() + "#code=" + code, 5);
            if (!qr.isNull()) {
                auto* picture = new QLabel(this);
                picture->setObjectName("WebRemoteQr");
                picture->setPixmap(QPixmap::fromImage(qr));
                layout->addWidget(picture, 0, Qt::AlignHCenter);
            }
        }
        auto* note = new QLabel(
            "Auf diesem Rechner selbst braucht es keinen Code.\nDie Seite ist unverschlüsselt (HTTP): so privat wie "
            "das Netz,\nin dem sie läuft.",
            this);
        layout->addWidget(note);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace lumiroute::ui
