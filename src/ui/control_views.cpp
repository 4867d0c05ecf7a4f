// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/control_views.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>

#include "ui/glyphs.h"
#include "ui/qt_style.h"

namespace lumiroute::ui {

// ---- what every kind shares ----

ControlView::ControlView(Control& model, QWidget* widget) : model_(model), widget_(widget) {
    if (widget_->objectName().isEmpty()) widget_->setObjectName(QString::fromStdString(model.Name()));
    widget_->setGeometry(model.Left(), model.Top(), model.Width(), model.Height());
}

void ControlView::Sync() {
    SyncLooks();
    SyncKind();
    widget_->setEnabled(model_.Enabled());
    widget_->setToolTip(model_.ShowHint() ? QString::fromStdString(model_.Hint()) : QString());
}

void ControlView::SyncGeometry() {
    const QRect rect(model_.Left(), model_.Top(), model_.Width(), model_.Height());
    if (widget_->geometry() != rect) widget_->setGeometry(rect);
}

void ControlView::SyncLooks() {
    const Font& font = model_.font();
    if (looks_set_ && font_ == font && color_ == model_.Color() && cursor_ == model_.Cursor()) return;
    if (!looks_set_ || font_ != font) widget_->setFont(ToQFont(font));
    if (!looks_set_ || cursor_ != model_.Cursor()) widget_->setCursor(ToQCursor(model_.Cursor()));
    if (!looks_set_ || font_.color != font.color || color_ != model_.Color()) {
        // Only the roles set here are the widget's own; the rest follow its container.
        QPalette pal;
        const QColor fg = ToQColor(font.color, Qt::black);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, fg);
        if (!model_.Color().empty()) {
            const QColor bg = ToQColor(model_.Color());
            for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, bg);
        }
        widget_->setAutoFillBackground(!model_.Color().empty());
        AdjustPalette(pal);
        widget_->setPalette(pal);
    }
    looks_set_ = true;
    font_ = font;
    color_ = model_.Color();
    cursor_ = model_.Cursor();
}

namespace {

// ---- containers ----

class GroupBoxView : public ControlView {
public:
    GroupBoxView(Control& model, QWidget* parent) : ControlView(model, new QGroupBox(parent)) {}

protected:
    void SyncKind() override {
        static_cast<QGroupBox*>(widget_)->setTitle(QString::fromStdString(model_.Caption()));
        SyncGeometry();
    }
};

class PanelView : public ControlView {
public:
    PanelView(Control& model, QWidget* parent) : ControlView(model, new QFrame(parent)) {
        auto* panel = static_cast<QFrame*>(widget_);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(1);
    }

protected:
    void SyncKind() override { SyncGeometry(); }
};

// ---- labels and static texts ----

Qt::Alignment ToQtAlign(Align a) {
    switch (a) {
        case Align::Center: return Qt::AlignHCenter | Qt::AlignTop;
        case Align::Right: return Qt::AlignRight | Qt::AlignTop;
        default: return Qt::AlignLeft | Qt::AlignTop;
    }
}

class LabelView : public ControlView {
public:
    LabelView(Control& model, QWidget* parent) : ControlView(model, new QLabel(parent)) {}

protected:
    void SyncKind() override {
        auto* label = static_cast<QLabel*>(widget_);
        const bool static_text = model_.Kind() == ControlKind::StaticText;
        // Each of these repaints the label even when nothing changes.
        const Qt::Alignment align = static_text ? Qt::AlignCenter : ToQtAlign(model_.Alignment());
        if (label->alignment() != align) label->setAlignment(align);
        if (label->wordWrap() != model_.WordWrap()) label->setWordWrap(model_.WordWrap());
        if (static_text) {
            const int frame =
                model_.Frame() == "soft" ? QFrame::StyledPanel | QFrame::Plain : QFrame::Panel | QFrame::Sunken;
            if (label->frameStyle() != frame) label->setFrameStyle(frame);
        }
        label->setText(QString::fromStdString(model_.Caption()));

        // Labels size themselves to their text like the platform's auto-sized labels,
        // growing away from their alignment edge, never below their width.
        const QSize hint = label->sizeHint();
        int width = model_.Width(), height = model_.Height();
        if (!static_text) {
            if (!model_.WordWrap()) width = std::max(width, hint.width());
            if (height == 0) height = model_.WordWrap() ? label->heightForWidth(width) : hint.height();
        }
        int left = model_.Left();
        if (width > model_.Width() && model_.Width() > 0) {
            if (model_.Alignment() == Align::Right) left -= width - model_.Width();
            if (model_.Alignment() == Align::Center) left -= (width - model_.Width()) / 2;
        }
        label->setGeometry(left, model_.Top(), width, height);
    }
};

// ---- input controls ----

class SpeedButtonView : public ControlView {
public:
    SpeedButtonView(SpeedButton& model, const InputFn& input, QWidget* parent)
        : ControlView(model, new SpeedButtonWidget(model, input, parent)) {}

protected:
    void SyncKind() override {
        static_cast<SpeedButtonWidget*>(widget_)->Sync();
        SyncGeometry();
    }
};

class ScrollBarView : public ControlView {
public:
    ScrollBarView(ScrollBar& model, const InputFn& input, QWidget* parent)
        : ControlView(model, new QScrollBar(parent)), bar_(model) {
        auto* bar = static_cast<QScrollBar*>(widget_);
        bar->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(bar, &QScrollBar::valueChanged, bar, [input, &model](int v) {
            if (v != model.Position()) input([&model, v] { model.SetPosition(v); });
        });
    }

protected:
    void SyncKind() override {
        auto* bar = static_cast<QScrollBar*>(widget_);
        // The model has already taken what it shows; a range that clamps the value,
        // say, is no input.
        QSignalBlocker block(bar);
        bar->setOrientation(bar_.Orientation() == ScrollKind::Vertical ? Qt::Vertical : Qt::Horizontal);
        bar->setRange(bar_.Min(), bar_.Max());
        bar->setSingleStep(bar_.SmallChange());
        bar->setPageStep(bar_.LargeChange());
        if (bar->value() != bar_.Position()) bar->setValue(bar_.Position());
        SyncGeometry();
    }

private:
    ScrollBar& bar_;
};

class SpinEditView : public ControlView {
public:
    SpinEditView(SpinEdit& model, const InputFn& input, QWidget* parent)
        : ControlView(model, new SpinEditWidget(model, input, parent)) {}

protected:
    void SyncKind() override {
        static_cast<SpinEditWidget*>(widget_)->Sync();
        SyncGeometry();
    }
};

class ComboBoxView : public ControlView {
public:
    ComboBoxView(ComboBox& model, const InputFn& input, QWidget* parent)
        : ControlView(model, new QComboBox(parent)), combo_(model) {
        auto* combo = static_cast<QComboBox*>(widget_);
        QObject::connect(combo, &QComboBox::activated, combo,
                         [input, &model](int index) { input([&model, index] { model.Select(index); }); });
    }

protected:
    void SyncKind() override {
        auto* combo = static_cast<QComboBox*>(widget_);
        QSignalBlocker block(combo);
        if (items_ != combo_.Items()) {
            items_ = combo_.Items();
            combo->clear();
            for (const std::string& item : items_) combo->addItem(QString::fromStdString(item));
        }
        combo->setCurrentIndex(combo_.ItemIndex());
        SyncGeometry();
    }
    // The scene list is locked while a scene is edited, and the operator must see that:
    // a disabled list greys its text whatever its own colour, as the platform draws it.
    void AdjustPalette(QPalette& pal) const override {
        for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            pal.setColor(QPalette::Disabled, role, SystemColor("clGrayText"));
    }

private:
    ComboBox& combo_;
    std::vector<std::string> items_;  // as the widget lists them
};

// ---- pictures ----

class PadView : public ControlView {
public:
    PadView(ImagePad& model, const InputFn& input, QWidget* parent)
        : ControlView(model, new PadWidget(model, input, parent)), pad_(model) {}

protected:
    void SyncKind() override {
        if (picture_ != pad_.Picture()) {
            picture_ = pad_.Picture();
            widget_->update();
        }
        SyncGeometry();
    }

private:
    ImagePad& pad_;
    std::string picture_;
};

class ShapeView : public ControlView {
public:
    ShapeView(Shape& model, QWidget* parent) : ControlView(model, new ShapeWidget(model, parent)), shape_(model) {}

protected:
    void SyncKind() override {
        if (brush_ != shape_.Brush()) {
            brush_ = shape_.Brush();
            widget_->update();
        }
        SyncGeometry();
        widget_->raise();  // the beam marker stays in front of the pad it moves on
    }

private:
    Shape& shape_;
    std::string brush_;
};

}  // namespace

std::unique_ptr<ControlView> MakeControlView(Control& model, const InputFn& input, QWidget* parent) {
    switch (model.Kind()) {
        case ControlKind::GroupBox: return std::make_unique<GroupBoxView>(model, parent);
        case ControlKind::Panel: return std::make_unique<PanelView>(model, parent);
        case ControlKind::Label:
        case ControlKind::StaticText: return std::make_unique<LabelView>(model, parent);
        case ControlKind::SpeedButton:
            return std::make_unique<SpeedButtonView>(static_cast<SpeedButton&>(model), input, parent);
        case ControlKind::ScrollBar:
            return std::make_unique<ScrollBarView>(static_cast<ScrollBar&>(model), input, parent);
        case ControlKind::SpinEdit: return std::make_unique<SpinEditView>(static_cast<SpinEdit&>(model), input, parent);
        case ControlKind::ComboBox: return std::make_unique<ComboBoxView>(static_cast<ComboBox&>(model), input, parent);
        case ControlKind::Image: return std::make_unique<PadView>(static_cast<ImagePad&>(model), input, parent);
        case ControlKind::Shape: return std::make_unique<ShapeView>(static_cast<Shape&>(model), parent);
        case ControlKind::Window:
        case ControlKind::MenuItem: return nullptr;
    }
    return nullptr;
}

}  // namespace lumiroute::ui
