#pragma once
// The base of option frames: an integer Tag (the frame's modified flag by
// convention) and the three option operations a container calls.
#include <QFrame>

class QObject;

namespace kiv::ui {

class Frame : public QFrame {
    Q_OBJECT
  public:
    explicit Frame(QWidget* parent = nullptr);

    int Tag() const { return tag_; }
    void SetTag(int tag);

    // Fill the controls from the stored options (ends with Tag 0), write them
    // back (ends with Tag 0), or put the built-in defaults into the controls.
    virtual void LoadOptions() {}
    virtual void StoreOptions() {}
    virtual void DefaultOptions() {}

    // Sets Tag to 1 whenever control's value changes, whether the user or the
    // program changed it: line and text edits, check boxes and radio buttons,
    // spin boxes, sliders and combo boxes are known.
    void MarkModifiedOnChange(QObject* control);

  signals:
    void tagChanged(int tag);

  private:
    int tag_ = 0;
};

} // namespace kiv::ui
