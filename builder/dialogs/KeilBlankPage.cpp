/*
 * Shows one label at the top of an otherwise empty page; SetText replaces its GBK text, and a null
 * pointer clears it.
 */
#include "builder/dialogs/KeilOptionPages.h"

#include "platform/ui/QtText.h"

#include <QLabel>
#include <QVBoxLayout>

using kiv::ui::FromGbk;

CKeilBlankPage::CKeilBlankPage(QWidget* parent) : CKeilOptionPage(9607, parent) {
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("1007"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    // The stretch takes the spare height.
    layout->addStretch(1);
}

void CKeilBlankPage::SetText(const char* gbkText) {
    text_->setText(FromGbk(gbkText ? gbkText : ""));
}
