/*
 * Moves option values between dialog controls and the raw bytes of one settings slot by way of a
 * table of bindings. Each Bind call for a control adds a row whose two lambdas capture that
 * control; loading, storing and defaults walk the rows in the order they were bound and then call
 * the matching Extra hook. LoadOptions has to run, or a subclass has to call Attach, before
 * StoreOptions can write any field, because that is where the buffer pointer comes from.
 */
#include "plugins/options/OptionFrame.h"

#include "platform/core/Gbk.h"
#include "platform/ui/QtText.h"
#include "plugin-common/GlobalAccess.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <cstring>

namespace kiv::options {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QButtonGroup* Exclusive(QObject* owner, const std::vector<QAbstractButton*>& buttons) {
    // The owner is the group's Qt parent and deletes it. A QButtonGroup is exclusive by default,
    // so checking one button unchecks the others.
    auto* group = new QButtonGroup(owner);
    for (QAbstractButton* b : buttons)
        group->addButton(b);
    return group;
}

OptionFrame::OptionFrame(const char* name, int slot, QWidget* parent) : Frame(parent), slot_(slot) {
    setObjectName(name);
}

const OptionFrame::Binding* OptionFrame::Find(const QString& property) const {
    // The first row wins if a property is bound twice. The returned pointer goes into the vector,
    // so a later Bind can invalidate it.
    for (const Binding& b : bindings_)
        if (b.property == property) return &b;
    return nullptr;
}

QVariant OptionFrame::Value(const QString& property) const {
    const Binding* b = Find(property);
    return b ? b->get() : QVariant();
}

void OptionFrame::SetValue(const QString& property, const QVariant& value) {
    if (const Binding* b = Find(property)) b->set(value);
}

QStringList OptionFrame::Properties() const {
    QStringList names;
    for (const Binding& b : bindings_)
        names << b.property;
    return names;
}

void OptionFrame::Attach(GLOBALDATA* block) {
    buffer_ = static_cast<std::uint8_t*>(kiv::plugin::GetGlobalData(block, slot_));
}

void OptionFrame::LoadOptions(GLOBALDATA* block) {
    Attach(block);
    if (buffer_) {
        for (const Binding& b : bindings_) {
            if (b.text) {
                b.set(
                    kiv::ui::FromGbk(kiv::FieldText(reinterpret_cast<const char*>(buffer_ + b.offset), 256)));
            } else {
                std::int32_t v;
                // Copied bytewise, since an offset into a byte buffer need not be aligned for a
                // 32-bit read.
                std::memcpy(&v, buffer_ + b.offset, sizeof v);
                b.set(int(v));
            }
        }
    }
    LoadExtra(block);
    // Setting the controls above can mark the frame modified, so the tag is cleared last, after
    // the hook has filled its own controls too.
    SetTag(0);
}

void OptionFrame::StoreOptions() {
    if (buffer_) {
        for (const Binding& b : bindings_) {
            const QVariant v = b.get();
            if (b.text) {
                kiv::GbkCopyToField(reinterpret_cast<char*>(buffer_ + b.offset), 256,
                                    kiv::ui::ToGbk(v.toString().trimmed()));
            } else {
                // toInt gives 0 for a value that cannot be converted.
                const std::int32_t n = v.toInt();
                std::memcpy(buffer_ + b.offset, &n, sizeof n);
            }
        }
    }
    StoreExtra();
    SetTag(0);
}

void OptionFrame::DefaultOptions() {
    for (const Binding& b : bindings_)
        if (b.defaultValue.isValid()) b.set(b.defaultValue);
    DefaultExtra();
    // With the flag off, the frame counts as modified only if a default really changed a control.
    if (defaultsSetTag_) SetTag(1);
}

void OptionFrame::BindCheck(const char* property, std::size_t offset, QCheckBox* box, int defaultValue,
                            bool onlyOne) {
    MarkModifiedOnChange(box);
    // A stored 2 checks the box normally but leaves it unchecked with onlyOne; the next store then
    // writes 1 or 0 in its place.
    Bind({property, offset, false, defaultValue, [box] { return QVariant(box->isChecked() ? 1 : 0); },
          [box, onlyOne](const QVariant& v) { box->setChecked(onlyOne ? v.toInt() == 1 : v.toInt() != 0); }});
}

void OptionFrame::BindRadio(const char* property, std::size_t offset, std::vector<QAbstractButton*> buttons,
                            int defaultValue) {
    for (QAbstractButton* b : buttons)
        MarkModifiedOnChange(b);
    Exclusive(this, buttons);
    Bind({property, offset, false, defaultValue,
          [buttons] {
              // A pair reads 1 only when its second button is checked; a longer
              // row reads the last index unless an earlier button is checked.
              if (buttons.size() == 2) return QVariant(buttons[1]->isChecked() ? 1 : 0);
              for (std::size_t i = 0; i + 1 < buttons.size(); ++i)
                  if (buttons[i]->isChecked()) return QVariant(int(i));
              return QVariant(int(buttons.size()) - 1);
          },
          [buttons](const QVariant& v) {
              const int n = v.toInt();
              // With three buttons, 1 checks the second, while -1 and 7 both check index 2, the
              // last.
              const std::size_t i =
                  n >= 0 && std::size_t(n) < buttons.size() ? std::size_t(n) : buttons.size() - 1;
              buttons[i]->setChecked(true);
          }});
}

void OptionFrame::BindSpin(const char* property, std::size_t offset, QSpinBox* spin, int defaultValue) {
    MarkModifiedOnChange(spin);
    // QSpinBox limits the value to its own range, so an out-of-range number is stored back as the
    // nearest limit.
    Bind({property, offset, false, defaultValue, [spin] { return QVariant(spin->value()); },
          [spin](const QVariant& v) { spin->setValue(v.toInt()); }});
}

void OptionFrame::BindText(const char* property, std::size_t offset, QLineEdit* edit,
                           const QString& defaultValue) {
    MarkModifiedOnChange(edit);
    Bind({property, offset, true, defaultValue, [edit] { return QVariant(edit->text().trimmed()); },
          [edit](const QVariant& v) { edit->setText(v.toString().trimmed()); }});
}

} // namespace kiv::options
