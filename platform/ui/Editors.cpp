/*
 * Adds to stock Qt inputs what they lack: a step that can be refused, combo items found by number,
 * and a colour picked by clicking. A click on the colour button hands a copy of its colour to the
 * user-interaction service, and an accepted choice goes through SetColour, which stores it,
 * repaints and signals. Painting converts the stored COLORREF to Qt's colour type.
 */
#include "platform/ui/Editors.h"

#include "platform/core/UserInteraction.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace kiv::ui {

SpinEdit::SpinEdit(QWidget* parent, int minimum, int maximum) : QSpinBox(parent) {
    setRange(minimum, maximum);
}

DecimalSpinEdit::DecimalSpinEdit(QWidget* parent, double minimum, double maximum, double step)
    : QDoubleSpinBox(parent) {
    setDecimals(1);
    setRange(minimum, maximum);
    setSingleStep(step);
}

TrackBar::TrackBar(QWidget* parent, int minimum, int maximum) : QSlider(Qt::Horizontal, parent) {
    setRange(minimum, maximum);
    setTickPosition(QSlider::TicksBelow);
}

UpDown::UpDown(QWidget* parent, int minimum, int maximum) : QSpinBox(parent) {
    setRange(minimum, maximum);
}

void UpDown::stepBy(int steps) {
    // The veto sees the clamped value: at 98 with a single step of 5 and a maximum of 100, one
    // step up proposes 100, not 103.
    const int proposed = qBound(minimum(), value() + steps * singleStep(), maximum());
    if (veto_ && !veto_(value(), proposed)) return;
    QSpinBox::stepBy(steps);
}

ImageCombo::ImageCombo(QWidget* parent) : QComboBox(parent) {}

void ImageCombo::AddItem(const QString& text, int value, const QIcon& icon) {
    addItem(icon, text, value);
}

int ImageCombo::Value() const {
    return currentIndex() < 0 ? -1 : currentData().toInt();
}

bool ImageCombo::SetValue(int value) {
    const int index = findData(value);
    if (index < 0) return false;
    setCurrentIndex(index);
    return true;
}

QColor ToQColor(COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Red goes in the low byte and blue in the third, so pure red is 0x0000FF; alpha is dropped.
COLORREF FromQColor(const QColor& c) {
    return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}

ColourButton::ColourButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        COLORREF c = colour_;
        if (Interaction().ChooseColour(this, c)) SetColour(c);
    });
}

void ColourButton::SetColour(COLORREF colour) {
    if (colour == colour_) return;
    colour_ = colour;
    update();
    emit colourChanged(colour);
}

void ColourButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter p(this);
    p.fillRect(rect().adjusted(5, 5, -5, -5), ToQColor(colour_));
    p.setPen(palette().color(QPalette::WindowText));
    // drawRect with a thin pen covers one pixel more than its size, so -6 puts the outline on the
    // fill's edge.
    p.drawRect(rect().adjusted(5, 5, -6, -6));
}

} // namespace kiv::ui
