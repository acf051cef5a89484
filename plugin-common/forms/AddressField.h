#pragma once
// One number field of the address-entry dialogs: a pair of controls on the
// same spot, a free text edit for input mode 0 and a THexEdit for mode 1.
#include "plugin-common/forms/HexEdit.h"

#include <cstdint>
#include <vector>

class QLineEdit;

namespace kiv::plugin {

class AddressField {
  public:
    // isLength: the field holds a length, which needs one digit more than an
    // address of the same range (10000H).
    AddressField(QLineEdit* text, THexEdit* hex, bool isLength = false);

    QLineEdit* text() const { return text_; }
    THexEdit* hex() const { return hex_; }

    // The largest value allowed sets the THexEdit's type: below 256 a byte,
    // up to FFFFH a word, above a double word (each one wider for a length).
    void SetMaxValue(std::uint32_t maximum);
    // Shows the edit of mode (0 the text edit, 1 the THexEdit) and hides the other.
    void ShowMode(int mode);
    QWidget* Shown(int mode) const;

    // valueModel 1: decimal, else hexadecimal; hexDisplay 0 "..H", 1 "0x..".
    void SetValue(std::uint32_t value, int valueModel, int hexDisplay);
    // Parses the edit of mode; false when its text is no number.
    bool GetValue(int mode, std::uint32_t& value) const;

    // OK check: each field parsed in mode; the first that fails is refused
    // (RefuseValue) and its index is returned; -1 when all parse.
    static int CheckFields(const std::vector<AddressField*>& fields, int mode);
    // Tells the user that the field's text in mode is missing or no number,
    // naming the field by its label, and gives the field the focus.
    void RefuseValue(int mode) const;

  private:
    QLineEdit* text_;
    THexEdit* hex_;
    bool isLength_;
};

} // namespace kiv::plugin
