/*
 * Lays out the wizard's preview page: two titled read-only text boxes, code above header, sharing
 * the spare height 3 to 2.
 */
#include "plugins/newfile/WizardForms.h"

#include <QVBoxLayout>

#include "plugins/newfile/WizardControls.h"

namespace kiv::scaffold {

TFrame_Step_4::TFrame_Step_4(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_4");
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading("文件预览", this));
    Lab_Title_1 = Named(new QLabel("A.C", this), "Lab_Title_1");
    Memo_Code = Named(new QPlainTextEdit(this), "Memo_Code");
    Lab_Title_2 = Named(new QLabel("A.H", this), "Lab_Title_2");
    Memo_Head = Named(new QPlainTextEdit(this), "Memo_Head");
    for (QPlainTextEdit* m : {Memo_Code, Memo_Head}) {
        m->setReadOnly(true);
        // Lines stay unbroken here, so a long one scrolls sideways and is not mistaken for two
        // lines of the file.
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setFixedWidth(510);
    }
    v->addWidget(Lab_Title_1);
    v->addWidget(Memo_Code, 3);
    v->addWidget(Lab_Title_2);
    v->addWidget(Memo_Head, 2);
}

} // namespace kiv::scaffold
