#pragma once

// The small window that shows how a phone reaches the web remote: its addresses, the
// pairing code and a QR code of the first address with the code, which a phone's
// camera opens and pairs with at once. Not modal: the desk stays in use while a phone
// pairs.

#include <QDialog>
#include <QImage>
#include <QString>

namespace lumiroute::ui {

class WebServer;

// `text` as a QR code (libqrencode), black on white with the quiet zone, `module`
// pixels a module; a null image when it does not fit a QR code.
QImage QrCodeImage(const QString& text, int module);

class WebRemoteDialog : public QDialog {
public:
    // `server` is null when the web remote is off; `problem` then says why, if the
    // settings asked for it.
    WebRemoteDialog(const WebServer* server, const QString& problem, QWidget* parent);
};

}  // namespace lumiroute::ui
