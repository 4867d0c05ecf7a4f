// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small window that shows how a phone reaches the web remote: its addresses, the
// pairing code and a QR code of the first address with the code, which a phone's
// camera opens and pairs with at once. Not modal: the desk stays in use while a phone
// pairs. It says when pairing is paused after too many wrong codes, and signs every
// phone out at the press of a button.

#include <QDialog>
#include <QImage>
#include <QString>

class QLabel;
class QTimer;

namespace lumiroute::ui {

class WebServer;

// `text` as a QR code (libqrencode), black on white with the quiet zone, `module`
// pixels a module; a null image when it does not fit a QR code.
QImage QrCodeImage(const QString& text, int module);

class WebRemoteDialog : public QDialog {
public:
    // `server` is null when the web remote is off; `problem` then says why, if the
    // settings asked for it.
    WebRemoteDialog(WebServer* server, const QString& problem, QWidget* parent);

    // Shows the code, its QR code and whether pairing is paused as they are now; a
    // timer calls it each second while the window is open.
    void Refresh();

private:
    WebServer* server_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* qr_ = nullptr;
    QLabel* paused_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace lumiroute::ui
