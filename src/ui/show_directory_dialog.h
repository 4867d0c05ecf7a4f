// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The show-directory dialog: an empty area and two buttons. It chooses nothing;
// where shows go is the file dialogs' business. Both buttons, Enter and Escape end
// it with the result Rejected, and its title bar has no buttons at all.

#include <QDialog>

namespace lumiroute::ui {

class ShowDirectoryDialog : public QDialog {
public:
    explicit ShowDirectoryDialog(QWidget* parent = nullptr);
};

}  // namespace lumiroute::ui
