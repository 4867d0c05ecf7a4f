// SPDX-License-Identifier: GPL-3.0-or-later
// The About box and the show-directory dialog: their layout, and every way in which
// each of them closes (or does not) while shown modally.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "dmx/memory_dmx.h"
#include "ui/about_box.h"
#include "ui/app_session.h"
#include "ui/qt_host.h"
#include "ui/show_directory_dialog.h"

namespace lumiroute::ui {
namespace {

// Runs the dialog's modal loop with `script` inside it; a guard ends the loop after
// five seconds, so a dialog that will not close fails the test instead of hanging it.
int RunModal(QDialog& dialog, const std::function<void()>& script) {
    QTimer::singleShot(0, &dialog, script);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] { dialog.done(-1); });
    guard.start(5000);
    return dialog.exec();
}

// As the keyboard delivers it: to the focused control, from which Qt passes an
// unhandled key on to the dialog.
void PressKey(QDialog& dialog, int key) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &dialog) target = &dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

template <class T>
T& Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(name);
    if (!child) throw std::runtime_error(std::string("no child ") + name);
    return *child;
}

TEST(AboutBox, Layout) {
    AboutBox box;
    EXPECT_EQ(box.windowTitle(), "Info");
    EXPECT_EQ(box.size(), QSize(298, 213));
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_EQ(box.font().pixelSize(), 11);
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    QWidget& panel = Child<QWidget>(box, "Panel1");
    EXPECT_EQ(panel.geometry(), QRect(8, 8, 281, 161));
    struct Placed {
        const char* name;
        QPoint at;
    };
    for (Placed p : {Placed{"ProgramIcon", {8, 8}}, Placed{"ProductName", {88, 16}}, Placed{"Version", {88, 40}},
                     Placed{"Author", {8, 80}}, Placed{"Address", {62, 96}}, Placed{"Contact", {35, 136}}}) {
        QLabel& label = Child<QLabel>(panel, p.name);
        EXPECT_EQ(label.parentWidget(), &panel) << p.name;
        EXPECT_EQ(label.pos(), p.at) << p.name;
        EXPECT_LE(label.geometry().right(), panel.width()) << p.name;
    }
    QLabel& icon = Child<QLabel>(panel, "ProgramIcon");
    EXPECT_EQ(icon.size(), QSize(65, 57));
    EXPECT_TRUE(icon.hasScaledContents());
    EXPECT_EQ(icon.pixmap().size(), QSize(240, 180));

    QLabel& product = Child<QLabel>(panel, "ProductName");
    EXPECT_EQ(product.text(), "Programm: Lumiroute");
    EXPECT_TRUE(product.font().bold());
    EXPECT_EQ(Child<QLabel>(panel, "Version").text(), "Version: 1.0");
    EXPECT_FALSE(Child<QLabel>(panel, "Version").font().bold());

    // The middle line of the block is 71 wide and runs over exactly two lines.
    QLabel& address = Child<QLabel>(panel, "Address");
    EXPECT_EQ(address.width(), 71);
    EXPECT_TRUE(address.wordWrap());
    const int line = QFontMetrics(address.font()).lineSpacing();
    EXPECT_GT(address.height(), line + line / 2);
    EXPECT_LT(address.height(), 3 * line);

    QPushButton& ok = Child<QPushButton>(box, "OKButton");
    EXPECT_EQ(ok.geometry(), QRect(111, 180, 75, 25));
    EXPECT_EQ(ok.text(), "OK");
    EXPECT_TRUE(ok.isDefault());
}

TEST(AboutBox, EscapeLeavesItOpenAndEnterClosesIt) {
    AboutBox box;
    bool open_after_escape = false;
    const int result = RunModal(box, [&] {
        PressKey(box, Qt::Key_Escape);
        open_after_escape = box.isVisible();
        PressKey(box, Qt::Key_Return);
    });
    EXPECT_TRUE(open_after_escape);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

TEST(AboutBox, OkButtonAndTheTitleBarsCloseButtonCloseIt) {
    AboutBox box;
    EXPECT_EQ(RunModal(box, [&] { Child<QPushButton>(box, "OKButton").click(); }), QDialog::Accepted);
    // The close button asks the window to close, as close() does.
    EXPECT_EQ(RunModal(box, [&] { box.close(); }), QDialog::Rejected);
    EXPECT_FALSE(box.isVisible());
}

TEST(ShowDirectoryDialog, Layout) {
    ShowDirectoryDialog form;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Verzeichnis f\xC3\xBCr Shows ausw\xC3\xA4hlen"));
    EXPECT_EQ(form.size(), QSize(422, 256));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.pos(), QPoint(82, 129));
    EXPECT_EQ(form.font().pixelSize(), 11);

    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint));

    QPushButton& ok = Child<QPushButton>(form, "BitBtn1");
    EXPECT_EQ(ok.geometry(), QRect(312, 224, 97, 25));
    EXPECT_EQ(ok.text(), "OK");
    EXPECT_TRUE(ok.isDefault());
    EXPECT_FALSE(ok.icon().isNull());
    EXPECT_EQ(ok.cursor().shape(), Qt::PointingHandCursor);

    QPushButton& cancel = Child<QPushButton>(form, "BitBtn2");
    EXPECT_EQ(cancel.geometry(), QRect(200, 224, 105, 25));
    EXPECT_EQ(cancel.text(), "Abbrechen");
    EXPECT_FALSE(cancel.icon().isNull());

    // Nothing else: the area above the buttons is empty.
    EXPECT_EQ(form.findChildren<QWidget*>().size(), 2);
}

TEST(ShowDirectoryDialog, EveryWayOutEndsWithCancel) {
    struct Way {
        const char* name;
        std::function<void(ShowDirectoryDialog&)> act;
    };
    const Way ways[] = {
        {"Enter", [](ShowDirectoryDialog& f) { PressKey(f, Qt::Key_Return); }},
        {"Escape", [](ShowDirectoryDialog& f) { PressKey(f, Qt::Key_Escape); }},
        {"BitBtn1", [](ShowDirectoryDialog& f) { Child<QPushButton>(f, "BitBtn1").click(); }},
        {"BitBtn2", [](ShowDirectoryDialog& f) { Child<QPushButton>(f, "BitBtn2").click(); }},
    };
    for (const Way& way : ways) {
        ShowDirectoryDialog form;
        EXPECT_EQ(RunModal(form, [&] { way.act(form); }), QDialog::Rejected) << way.name;
        EXPECT_FALSE(form.isVisible()) << way.name;
    }
}

TEST(OverwriteQuestion, EnterMeansYesAndEscapeMeansNo) {
    for (auto [key, answer] : {std::pair{Qt::Key_Return, true}, {Qt::Key_Escape, false}}) {
        QtHost host(nullptr);
        QTimer guard;
        guard.setSingleShot(true);
        // Answers the box once it is up; the guard closes it if the key does not.
        QTimer::singleShot(0, [key = key, &guard] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QObject::connect(&guard, &QTimer::timeout, box, [box] { static_cast<QDialog*>(box)->done(-1); });
            guard.start(5000);
            EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Best\xC3\xA4tigung"));
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
        });
        EXPECT_EQ(host.Confirm("Die Datei/tmp/x.lrt existiert bereits. \xC3\x9C"
                               "berschreiben?"),
                  answer)
            << key;
    }
}

// Answers the message box that `ask` opens with `key`, after `check` has looked at it;
// a guard closes a box that the key leaves open.
template <class Ask>
auto AnswerBox(int key, const std::function<void(QMessageBox&)>& check, Ask ask) {
    QTimer guard;
    guard.setSingleShot(true);
    QTimer::singleShot(0, [key, &guard, &check] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QObject::connect(&guard, &QTimer::timeout, box, [box] { box->done(-1); });
        guard.start(5000);
        check(*box);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    });
    return ask();
}

// The buttons' texts, sorted and joined by "|".
std::string ButtonTexts(QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) texts << b->text();
    texts.sort();
    return texts.join('|').toStdString();
}

// Qt's own translations may be missing (the test run installs none): the texts are set.
TEST(MessageBoxes, ShowGermanButtonsAndTheSaveQuestionDefaultsToYes) {
    QtHost host(nullptr);
    const auto german = [](std::string texts) {
        return [texts](QMessageBox& box) { EXPECT_EQ(ButtonTexts(box), texts); };
    };
    AnswerBox(Qt::Key_Return, german("OK"), [&] { host.ShowWarning("Druckerport nicht vorhanden!"); });
    AnswerBox(Qt::Key_Return, german("OK"), [&] { host.ShowError("E/A-Fehler 28"); });
    EXPECT_TRUE(AnswerBox(Qt::Key_Escape, german("&Ja|&Nein"), [&] { return !host.Confirm("?"); }));
    for (auto [key, answer] : {std::pair{Qt::Key_Return, Answer::Yes}, {Qt::Key_Escape, Answer::Cancel}}) {
        const auto check = [](QMessageBox& box) {
            EXPECT_EQ(ButtonTexts(box), "&Ja|&Nein|Abbrechen");
            EXPECT_EQ(box.windowTitle(), QString::fromUtf8("Best\xC3\xA4tigung"));
            EXPECT_EQ(box.text(), QString::fromUtf8("Die Show wurde ge\xC3\xA4ndert. Speichern?"));
        };
        EXPECT_EQ(
            AnswerBox(key, check, [&] { return host.AskYesNoCancel("Die Show wurde ge\xC3\xA4ndert. Speichern?"); }),
            answer)
            << key;
    }
    host.Terminate();
    EXPECT_EQ(host.AskYesNoCancel("?"), Answer::No);  // a signal ends the program unasked
}

TEST(MessageBoxes, TheCloseBoxAsksForAChangedShowAndCancelKeepsTheWindow) {
    MemoryDmx dmx;
    HintPauseStyle style;
    AppSession session(dmx, &style);
    session.Start();
    session.Input([&] { session.Logic().Show.Set(plColor, 1, 1, 36); });
    const auto asked = [](QMessageBox& box) { EXPECT_EQ(box.text().toStdString().rfind("Die Show", 0), 0u); };
    EXPECT_FALSE(AnswerBox(Qt::Key_Escape, asked, [&] { return session.View().close(); }));
    EXPECT_TRUE(session.View().isVisible());
    EXPECT_TRUE(AnswerBox(Qt::Key_N, asked, [&] { return session.View().close(); }));
    EXPECT_FALSE(session.View().isVisible());
}

TEST(FileDialogs, AllFilesShowsANameWithoutADot) {
    const QStringList filters = ToQtFilter("Shows|*.lrt|Alle Dateien|*.*").split(";;");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters.join(";;").toStdString(), "Shows (*.lrt);;Alle Dateien (*)");
    const auto patterns = [](const QString& filter) { return filter.section('(', 1).chopped(1).split(' '); };
    for (const char* name : {"Show", "Show.lrt", "notes.txt"}) EXPECT_TRUE(QDir::match(patterns(filters[1]), name));
    EXPECT_FALSE(QDir::match(patterns(filters[0]), "Show"));
}

}  // namespace
}  // namespace lumiroute::ui
