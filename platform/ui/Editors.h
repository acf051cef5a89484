#pragma once
// The small edit controls of forms: spin edits (whole and one-decimal), a
// track bar, an up-down whose step a handler may veto, an image combo with
// item values and a colour button. Their change signals fire on programmatic
// changes too.
#include "platform/core/WindowTypes.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <functional>

namespace kiv::ui {

class SpinEdit : public QSpinBox {
    Q_OBJECT
  public:
    explicit SpinEdit(QWidget* parent = nullptr, int minimum = 0, int maximum = 100);
};

// A spin edit with one decimal place.
class DecimalSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
  public:
    explicit DecimalSpinEdit(QWidget* parent = nullptr, double minimum = 0.0, double maximum = 100.0,
                             double step = 0.1);
};

class TrackBar : public QSlider {
    Q_OBJECT
  public:
    explicit TrackBar(QWidget* parent = nullptr, int minimum = 0, int maximum = 10);
};

// An up-down: the arrows step the value; the veto, when set, is asked before
// each step (old value, proposed value) and may refuse it.
class UpDown : public QSpinBox {
    Q_OBJECT
  public:
    explicit UpDown(QWidget* parent = nullptr, int minimum = 0, int maximum = 100);
    using Veto = std::function<bool(int current, int proposed)>;
    void SetVeto(Veto veto) { veto_ = std::move(veto); }
    void stepBy(int steps) override;

  private:
    Veto veto_;
};

// A combo box whose items carry an icon and an integer value.
class ImageCombo : public QComboBox {
    Q_OBJECT
  public:
    explicit ImageCombo(QWidget* parent = nullptr);
    void AddItem(const QString& text, int value, const QIcon& icon = QIcon());
    int Value() const; // of the current item; -1 when none
    // Selects the first item with value; false (selection kept) when none has it.
    bool SetValue(int value);
};

// A button that shows a colour and lets the user choose another through the
// user-interaction service.
class ColourButton : public QPushButton {
    Q_OBJECT
  public:
    explicit ColourButton(QWidget* parent = nullptr);
    COLORREF Colour() const { return colour_; }
    void SetColour(COLORREF colour);

  signals:
    void colourChanged(COLORREF colour);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    COLORREF colour_ = 0;
};

QColor ToQColor(COLORREF colour);
COLORREF FromQColor(const QColor& colour);

} // namespace kiv::ui
