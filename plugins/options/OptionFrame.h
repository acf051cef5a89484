#pragma once
// The page-frame pattern of the option dialogs: a sub-frame is a table of
// bindings (control, published property, field of its slot buffer, default),
// so loading, storing and defaults are written once here. Booleans are stored
// as 0 or 1; texts as GBK in 256-byte fields.
#include "abi/GlobalData.h"
#include "platform/ui/Frame.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kiv::options {

class OptionFrame : public kiv::ui::Frame {
    Q_OBJECT
  public:
    // slot: the GLOBALDATA slot this frame edits (-1: it keeps its own buffers).
    OptionFrame(const char* name, int slot, QWidget* parent = nullptr);

    // The three operations of every frame (Tag ends at 0 after load and store).
    virtual void LoadOptions(GLOBALDATA* block);
    void StoreOptions() override;
    void DefaultOptions() override;

    // Published properties, by name ("_TabSize"): integers as int, texts as
    // QString. An unknown name gives an invalid value / does nothing.
    Q_INVOKABLE QVariant Value(const QString& property) const;
    Q_INVOKABLE void SetValue(const QString& property, const QVariant& value);
    Q_INVOKABLE QStringList Properties() const;

    // One published property: the field it is stored in (offset in the slot
    // buffer), its default (invalid: Defaults leaves it alone) and its accessors.
    struct Binding {
        QString property;
        std::size_t offset = 0;
        bool text = false; // a char[256] field, else an i32
        QVariant defaultValue;
        std::function<QVariant()> get;
        std::function<void(const QVariant&)> set;
    };
    void Bind(Binding binding) { bindings_.push_back(std::move(binding)); }

    // Bindings for the usual controls; each marks the frame modified when the
    // control changes.
    void BindCheck(const char* property, std::size_t offset, QCheckBox* box, int defaultValue,
                   bool onlyOne = false);
    // Radio buttons: the value is the index of the checked one; a setter value
    // outside the range checks the last.
    void BindRadio(const char* property, std::size_t offset, std::vector<QAbstractButton*> buttons,
                   int defaultValue);
    void BindSpin(const char* property, std::size_t offset, QSpinBox* spin, int defaultValue);
    void BindText(const char* property, std::size_t offset, QLineEdit* edit, const QString& defaultValue);
    // False for frames whose defaults mark them modified only through the
    // change events of the controls whose value changes.
    bool defaultsSetTag_ = true;

  protected:
    // Hooks for what a table cannot say (lists, schemes).
    virtual void LoadExtra(GLOBALDATA*) {}
    virtual void StoreExtra() {}
    virtual void DefaultExtra() {}

    // Keeps the frame's slot buffer (for frames that load by themselves).
    void Attach(GLOBALDATA* block);
    std::uint8_t* buffer() const { return buffer_; }
    const Binding* Find(const QString& property) const;

  private:
    int slot_;
    std::uint8_t* buffer_ = nullptr;
    std::vector<Binding> bindings_;
};

// Helpers for building frames.
QButtonGroup* Exclusive(QObject* owner, const std::vector<QAbstractButton*>& buttons);
QString Text(const char* utf8);

} // namespace kiv::options
