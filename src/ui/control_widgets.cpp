// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/control_widgets.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QValidator>
#include <utility>

#include "ui/glyphs.h"
#include "ui/qt_style.h"

namespace lumiroute::ui {

// ---- buttons that click before they paint ----

// QAbstractButton paints the button synchronously on the press and again just before it
// emits clicked, and every such paint starts with a round trip to the display server,
// so the click's frame would leave behind two of them. These handlers keep its click
// rule (and a tool button's auto-repeat, which setDown drives) but only schedule the
// paints, and on a click run the handler first.
//
// The pressed look itself waits kPressedLookDelayMs. A quick click (a touchpad tap, or a
// release the display server sends a moment after its press) then clicks before any
// paint is asked for: painting the pressed look first took the better part of a
// millisecond, and the release waited behind it. A held button shows pressed well
// within one frame of the display.
namespace {
constexpr int kPressedLookDelayMs = 5;
}

template <class Button>
void ClickFirstButton<Button>::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !this->hitButton(e->position().toPoint())) {
        e->ignore();
        return;
    }
    left_held_ = true;
    over_ = true;
    ShowDownSoon();
    emit this->pressed();
}

template <class Button>
void ClickFirstButton<Button>::mouseMoveEvent(QMouseEvent* e) {
    if (!left_held_ || !(e->buttons() & Qt::LeftButton)) {
        e->ignore();
        return;
    }
    // Off the button it shows raised and a release there is no click; back on, pressed.
    const bool over = this->hitButton(e->position().toPoint());
    if (over == over_) return;
    over_ = over;
    ShowDownSoon();
    if (over)
        emit this->pressed();
    else
        emit this->released();
}

template <class Button>
void ClickFirstButton<Button>::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !std::exchange(left_held_, false) || !std::exchange(over_, false)) {
        e->ignore();
        return;
    }
    show_down_.stop();
    if (!this->hitButton(e->position().toPoint())) {
        this->setDown(false);
        e->ignore();
        return;
    }
    emit this->released();
    emit this->clicked(false);
    this->setDown(false);  // the raised look, after the click's frame is out
}

template <class Button>
void ClickFirstButton<Button>::timerEvent(QTimerEvent* e) {
    if (e->timerId() != show_down_.timerId()) {
        Button::timerEvent(e);
        return;
    }
    show_down_.stop();
    this->setDown(left_held_ && over_);
}

template <class Button>
void ClickFirstButton<Button>::ShowDownSoon() {
    if (!show_down_.isActive()) show_down_.start(kPressedLookDelayMs, Qt::PreciseTimer, this);
}

template class ClickFirstButton<QAbstractButton>;
template class ClickFirstButton<QToolButton>;

// ---- speed button ----

SpeedButtonWidget::SpeedButtonWidget(SpeedButton& model, InputFn input, QWidget* parent)
    : ClickFirstButton<QAbstractButton>(parent), model_(model), input_(std::move(input)) {
    // Like the platform's speed buttons: a click takes no focus, so it never makes a
    // spin edit being typed in lose its focus (and limit its value) first.
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QString::fromStdString(model.Name()));
    // The face is filled edge to edge, so a paint of the button need not paint the
    // group box below it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Qt's click rule (press and release of the left button over the button, as
    // ClickFirstButton keeps it) decides what a click is; the model decides what it does.
    connect(this, &QAbstractButton::clicked, this, [this] { input_([this] { model_.Click(); }); });
    Sync();
}

void SpeedButtonWidget::Sync() {
    setText(QString::fromStdString(model_.Caption()));
    update();
}

void SpeedButtonWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool sunken = model_.Down() || isDown();
    const QRect r = rect();
    const QColor base = ToQColor("clBtnFace", QColor(0xd4, 0xd0, 0xc8));
    // A pressed button of a group must be seen at a glance on stage: a lighter,
    // checkered face inside a deep frame, as the platform's speed buttons show it.
    const QColor face = model_.Down() ? base.lighter(125) : base;
    p.fillRect(r, face);
    if (model_.Down()) p.fillRect(r, QBrush(QColor(255, 255, 255, 150), Qt::Dense4Pattern));
    const QColor light = base.lighter(150), dark = base.darker(model_.Down() ? 220 : 160);
    p.setPen(sunken ? dark : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    if (model_.Down()) {
        p.drawLine(r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1));
        p.drawLine(r.topLeft() + QPoint(1, 1), r.bottomLeft() + QPoint(1, -1));
    }
    p.setPen(sunken ? light : dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());

    const QPoint shift = sunken ? QPoint(1, 1) : QPoint(0, 0);
    if (!model_.Glyph().empty()) {
        const QSize size = r.size() - QSize(6, 6);
        QPixmap pix = Glyph(model_.Glyph(), size);
        if (!isEnabled()) {
            QPixmap faded(pix.size());
            faded.setDevicePixelRatio(pix.devicePixelRatio());
            faded.fill(Qt::transparent);
            QPainter fp(&faded);
            fp.setOpacity(0.35);
            fp.drawPixmap(0, 0, pix);
            pix = faded;
        }
        const QSize logical = pix.deviceIndependentSize().toSize();
        p.drawPixmap(
            QRect(QPoint((r.width() - logical.width()) / 2, (r.height() - logical.height()) / 2) + shift, logical),
            pix);
    }
    if (!text().isEmpty()) {
        p.setFont(ToQFont(model_.font()));
        p.setPen(isEnabled() ? ToQColor(model_.font().color, Qt::black) : dark);
        p.drawText(r.translated(shift), Qt::AlignCenter, text());
    }
}

// ---- spin edit ----

namespace {

// QLineEdit asks its validator about every edit, whether typed, pasted, dropped or
// composed by an input method, and undoes a refused one before it emits textEdited;
// so a refused character never reaches the model or its handler.
class SpinEditValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return SpinEdit::AcceptsText(input.toStdString()) ? Acceptable : Invalid;
    }
};

}  // namespace

SpinEditWidget::SpinEditWidget(SpinEdit& model, InputFn input, QWidget* parent)
    : QWidget(parent), model_(model), input_(std::move(input)) {
    setObjectName(QString::fromStdString(model.Name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(objectName() + "_edit");
    edit_->setFrame(true);
    edit_->setTextMargins(0, 0, 0, 0);
    edit_->setValidator(new SpinEditValidator(edit_));
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);
    auto* arrows = new QVBoxLayout();
    arrows->setSpacing(0);
    // The arrows' clicks send frames too.
    up_ = new ClickFirstButton<QToolButton>(this);
    down_ = new ClickFirstButton<QToolButton>(this);
    for (QToolButton* b : {up_, down_}) {
        b->setFixedWidth(13);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        arrows->addWidget(b);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    row->addLayout(arrows);

    // Every edit of the text is a change of the model's text: no clamping, no
    // reformatting while the operator types.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!syncing_) input_([this, text] { model_.SetText(text.toStdString()); });
    });
    connect(up_, &QToolButton::clicked, this, [this] { input_([this] { model_.StepUp(); }); });
    connect(down_, &QToolButton::clicked, this, [this] { input_([this] { model_.StepDown(); }); });
    Sync();
}

bool SpinEditWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::FocusOut) {
            // Another window (an error box too) or a popup taking the keys is no leaving of the field.
            const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
            if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) input_([this] { model_.Leave(); });
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up) {
                input_([this] { model_.StepUp(); });
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                input_([this] { model_.StepDown(); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpinEditWidget::Sync() {
    syncing_ = true;
    const QString text = QString::fromStdString(model_.Text());
    if (edit_->text() != text) {
        const int cursor = edit_->cursorPosition();
        edit_->setText(text);
        edit_->setCursorPosition(static_cast<int>(std::min<qsizetype>(cursor, text.size())));
    }
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Text, ToQColor(model_.TextColor(), Qt::black));
    edit_->setPalette(pal);
    edit_->setFont(ToQFont(model_.font()));
    syncing_ = false;
}

// ---- pan/tilt pad ----

namespace {

MouseButton ToModelButton(Qt::MouseButton b) {
    switch (b) {
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return MouseButton::Left;
    }
}

}  // namespace

PadWidget::PadWidget(ImagePad& model, InputFn input, QWidget* parent)
    : QWidget(parent), model_(model), input_(std::move(input)) {
    setObjectName(QString::fromStdString(model.Name()));
    // Moves with no button held steer too while a drag is on.
    setMouseTracking(true);
}

void PadWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(rect(), Glyph(model_.Picture(), size()));
}

// Qt keeps the mouse for whichever button pressed on the pad; the model decides what
// of that reaches the handlers.
void PadWidget::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const MouseButton b = ToModelButton(e->button());
    input_([this, b, pos] { model_.MouseDown(b, pos.x(), pos.y()); });
}

void PadWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    input_([this, pos] { model_.MouseMove(pos.x(), pos.y()); });
}

void PadWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const MouseButton b = ToModelButton(e->button());
    input_([this, b, pos] { model_.MouseUp(b, pos.x(), pos.y()); });
}

// ---- beam marker ----

ShapeWidget::ShapeWidget(Shape& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QString::fromStdString(model.Name()));
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(ToQColor(model_.Brush(), QColor(0xb4, 0xb4, 0xb4)));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// The marker swallows presses, so a press on it starts no drag of the pad below.
void ShapeWidget::mousePressEvent(QMouseEvent* e) { e->accept(); }

}  // namespace lumiroute::ui
