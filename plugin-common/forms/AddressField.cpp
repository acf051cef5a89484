/*
 * Holds one number in two edits: setting a value writes both, while reading takes only the edit
 * that belongs to the input mode. SetMaxValue has to come before SetValue, because it resets the
 * THexEdit to zeros and because the width it sets is also the digit count for both texts.
 * CheckFields joins the reading to RefuseValue, which reports a bad field and puts the focus
 * there.
 */
#include "plugin-common/forms/AddressField.h"

#include "plugin-common/ModuleFunction.h"
#include "platform/ui/QtText.h"
#include "platform/core/UserInteraction.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace kiv::plugin {

AddressField::AddressField(QLineEdit* text, THexEdit* hex, bool isLength)
    : text_(text), hex_(hex), isLength_(isLength) {}

void AddressField::SetMaxValue(std::uint32_t maximum) {
    TValueType type = maximum < 256 ? vtByte : maximum <= 0xFFFF ? vtWord : vtDWord;
    // Relies on the enum order, where each address type is followed by the type one digit wider: a
    // maximum of FFFFH gives vtWord (2), and a length then takes vtZWord (3), whose five digits
    // have room for 10000H.
    if (isLength_) type = TValueType(type + 1); // vtZByte, vtZWord, vtZDWord
    hex_->SetValueType(type);
}

void AddressField::ShowMode(int mode) {
    text_->setVisible(mode == 0);
    hex_->setVisible(mode == 1);
}

QWidget* AddressField::Shown(int mode) const {
    return mode == 1 ? static_cast<QWidget*>(hex_) : text_;
}

void AddressField::SetValue(std::uint32_t value, int valueModel, int hexDisplay) {
    const int digits = hex_->maxLength();
    text_->setText(
        kiv::ui::FromGbk(ValueToText(std::int32_t(value), valueModel == 1 ? 0 : 1, hexDisplay, digits)));
    // Always hexadecimal, whatever valueModel says, and without prefix or suffix: 1AH in a word
    // field becomes "001A", the bare digits a THexEdit holds.
    hex_->setText(kiv::ui::FromGbk(ValueToText(std::int32_t(value), 1, 2, digits)));
    hex_->CaretToEnd();
}

bool AddressField::GetValue(int mode, std::uint32_t& value) const {
    // The THexEdit has no sign of its base in its text, so the prefix is added here: "001A" is
    // parsed as 0x001A and gives 26.
    const std::string text = mode == 1 ? "0x" + kiv::ui::ToGbk(hex_->text()) : kiv::ui::ToGbk(text_->text());
    return StrToValue(text, value);
}

int AddressField::CheckFields(const std::vector<AddressField*>& fields, int mode) {
    // Stops at the first failure, so the user gets one message per check. An empty list passes
    // with -1.
    for (size_t i = 0; i < fields.size(); ++i) {
        std::uint32_t v;
        if (!fields[i]->GetValue(mode, v)) {
            fields[i]->RefuseValue(mode);
            return int(i);
        }
    }
    return -1;
}

void AddressField::RefuseValue(int mode) const {
    QWidget* shown = Shown(mode);
    // The label whose buddy is the text edit names the field ("地址(&A)" -> 地址).
    QString name = QString::fromUtf8("数值");
    // The buddy is compared with text_ in both modes, so the hexadecimal edit is named by the same
    // label. Without such a label the general word above stays; with several, the last one found
    // wins.
    for (const QLabel* label : shown->window()->findChildren<QLabel*>())
        if (label->buddy() == text_)
            name = label->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&|[:：]"))).trimmed();
    const QString text = (mode == 1 ? hex_->text() : text_->text()).trimmed();
    const QString why = text.isEmpty()
                            ? QString::fromUtf8("请输入") + name
                            : name + QString::fromUtf8("“") + text + QString::fromUtf8("”不是有效的数值");
    kiv::Interaction().MessageBox(shown->window(), kiv::ui::ToGbk(why),
                                  kiv::ui::ToGbk(QString::fromUtf8("提示")), MB_OK | MB_ICONINFORMATION);
    // Comes after the message, so that the focus ends on the field the user has to correct.
    shown->setFocus();
}

} // namespace kiv::plugin
