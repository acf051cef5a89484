/*
 * Offers the choice between assembly and C and takes the base name of the new file. SetKind is the
 * central point: it sets the radio buttons, the extension and the visible help text together, both
 * for a click and for a call from the form. Kind and FileName read the controls directly, so no
 * copy of the state can go stale.
 */
#include "plugins/newfile/WizardForms.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "plugin-common/ModuleFunction.h"
#include "plugins/newfile/WizardControls.h"

namespace kiv::scaffold {

TFrame_Step_0::TFrame_Step_0(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_0");
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading("文件类型", this));
    auto* kinds = new QHBoxLayout;
    Rad_Asm = Named(new QRadioButton(U("汇编语言程序"), this), "Rad_Asm");
    Rad_C = Named(new QRadioButton(U("C语言程序"), this), "Rad_C");
    kinds->addWidget(Rad_Asm);
    kinds->addWidget(Rad_C);
    kinds->addStretch();
    v->addLayout(kinds);
    v->addWidget(Heading("文件名", this));
    auto* name = new QHBoxLayout;
    Txt_FileName = Named(new QLineEdit(this), "Txt_FileName");
    // The limit applies to the base name alone; the extension has its own box.
    Txt_FileName->setMaxLength(32);
    Txt_ExtFileName = Named(new QLineEdit(this), "Txt_ExtFileName");
    Txt_ExtFileName->setReadOnly(true);
    Txt_ExtFileName->setMaxLength(3);
    // The extension follows the kind, so its box is read-only and is skipped by Tab and mouse
    // focus.
    Txt_ExtFileName->setFocusPolicy(Qt::NoFocus);
    Txt_ExtFileName->setFixedWidth(50);
    name->addWidget(Txt_FileName);
    name->addWidget(Heading(".", this));
    name->addWidget(Txt_ExtFileName);
    v->addLayout(name);
    v->addWidget(Heading("文件描述", this));
    Txt_Desc_Asm = Named(new QPlainTextEdit(this), "Txt_Desc_Asm");
    Txt_Desc_Asm->setPlainText(
        U("新建汇编程序文件向导请按以下几步进行：\n"
          "1. 选择汇编语言程序，输入文件名；文件名不能含有“-”、“?”、“*”、“.”等字符，扩展名为.ASM；\n"
          "   文件名最好以字母或下划线开头，简短，不含中文字符。\n"
          "2. 可按“下一步”继续设置，或按“完成”直接生成文件。\n"
          "3. 第二步为中断、定时器和串行口产生初始化程序和中断服务程序。\n"
          "4. 标准80C51以外的寄存器可用DATA伪指令在文件中定义，如：\n"
          "   T2CON DATA 0C8H  T2MOD DATA 0C9H  RCAP2L DATA 0CAH\n"
          "   RCAP2H DATA 0CBH  TL2 DATA 0CCH  TH2 DATA 0CDH\n"
          "   或嵌入SFR定义文件。\n"
          "5. 同名的INC文件存放可供其他文件使用的标号和汇编控制。\n"
          "6. 可选择产生复位程序代码。\n"
          "7. 可设置汇编控制SET、RESET和宏定义。\n"
          "8. 多模块程序可建立代码段、数据段和位段模板。\n"
          "9. 预览生成的文件，可返回修改或按“完成”生成文件。"));
    Txt_Desc_C = Named(new QPlainTextEdit(this), "Txt_Desc_C");
    Txt_Desc_C->setPlainText(
        U("新建C程序文件向导请按以下几步进行：\n"
          "1. 选择C语言程序，输入文件名；文件名不能含有“-”、“?”、“*”、“.”等字符，扩展名为.C。\n"
          "2. 可按“下一步”继续设置，或按“完成”直接生成文件。\n"
          "3. 第二步为中断、定时器和串行口产生初始化函数和中断服务函数。\n"
          "4. 从列表中选择寄存器定义头文件。\n"
          "5. 同名的H文件存放可供其他文件使用的函数名和条件编译控制。\n"
          "6. 设置程序框架中的函数、变量和void main()函数。\n"
          "7. 预览生成的文件，可返回修改或按“完成”生成文件。"));
    // Both texts sit in the same layout, and SetKind hides one of them so that the other gets the
    // space.
    for (QPlainTextEdit* d : {Txt_Desc_Asm, Txt_Desc_C}) {
        d->setReadOnly(true);
        v->addWidget(d);
    }
    NameFilter(Txt_FileName, false, true);
    // clicked is sent for the user's action and not for setChecked, so SetKind can check the
    // button without being called again.
    for (QRadioButton* r : {Rad_Asm, Rad_C})
        connect(r, &QRadioButton::clicked, this, [this, r] { SetKind(r == Rad_C ? 1 : 0); });
}

// With neither button checked, as right after construction, this gives 1. SetKind must therefore
// run before the kind is relied on.
int TFrame_Step_0::Kind() const {
    return Rad_Asm->isChecked() ? 0 : 1;
}

// Any nonzero kind counts as C.
void TFrame_Step_0::SetKind(int kind) {
    (kind != 0 ? Rad_C : Rad_Asm)->setChecked(true);
    // mid(1) drops the dot, which has its own label: ".asm" gives "asm", which just fits the box's
    // three characters, and ".c" gives "c".
    Txt_ExtFileName->setText(QString(kind != 0 ? ".c" : ".asm").mid(1));
    Txt_Desc_C->setVisible(kind != 0);
    Txt_Desc_Asm->setVisible(kind == 0);
}

// Blanks around the name are dropped, so a box holding nothing but blanks gives an empty name.
std::string TFrame_Step_0::FileName() const {
    return plugin::Trim(G(Txt_FileName->text()));
}

} // namespace kiv::scaffold
