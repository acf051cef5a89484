/*
 * Small helpers shared by the wizard's forms: text conversion to GBK, a refusal message, and the
 * look and key handling of input widgets. The key filter applies the same character rule as the
 * name checks in StepRules.
 */
#include "plugins/newfile/WizardControls.h"

#include "platform/ui/KeyFilter.h"
#include "platform/ui/QtText.h"
#include "platform/core/UserInteraction.h"
#include "platform/core/WindowTypes.h"
#include "plugins/newfile/StepRules.h"

namespace kiv::scaffold {

std::string G(const QString& text) {
    return kiv::ui::ToGbk(text);
}

void Refuse(QWidget* owner, const std::string& gbk) {
    kiv::Interaction().MessageBox(owner, gbk, G(U("提示")), MB_OK | MB_ICONINFORMATION);
}

void Colour(QWidget* w, bool enabled) {
    // Done first, because the palette read below follows the widget's enabled state. The disabled
    // field then takes the button colour as its background.
    w->setEnabled(enabled);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, enabled ? Qt::white : w->palette().color(QPalette::Button));
    p.setColor(QPalette::Text, enabled ? Qt::black : QColor(128, 128, 128));
    p.setColor(QPalette::WindowText, enabled ? Qt::black : QColor(128, 128, 128));
    w->setPalette(p);
}

void NameFilter(QLineEdit* box, bool allowQuestionMark, bool digitAtStart) {
    kiv::ui::InstallKeyFilter(box, [box, allowQuestionMark, digitAtStart](QChar& key) {
        // Keys outside ASCII become a zero byte, which IsNameChar refuses. Setting the key to a
        // null QChar marks it as rejected.
        const char c = key.unicode() < 128 ? char(key.unicode()) : '\0';
        // Typing replaces a selection, so one that begins at 0 counts as the start even when the
        // cursor stands at its end.
        const bool atStart =
            box->cursorPosition() == 0 || (box->hasSelectedText() && box->selectionStart() == 0);
        if (!digitAtStart && atStart && c >= '0' && c <= '9')
            key = QChar();
        else if (!IsNameChar(c, allowQuestionMark))
            key = QChar();
    });
}

QFrame* NewFrame(QFrame* f, const char* name) {
    f->setObjectName(name);
    f->setFixedSize(650, 400);
    return f;
}

QLabel* Heading(const char* utf8, QWidget* parent) {
    auto* l = new QLabel(U(utf8), parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace kiv::scaffold
