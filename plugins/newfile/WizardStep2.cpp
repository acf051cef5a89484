/*
 * Builds two option frames, one for assembler sources and one for C sources, and copies their
 * state into Settings. The constructors create and lay out the widgets, and from then on the
 * widgets themselves hold the data. In the assembler frame, toggling a check box leads to
 * UpdateEnabling, which brings the dependent controls into line. Macro entries pass through a
 * dialog and CheckAsmName before the list changes. Read overwrites the fields it handles, so it
 * can run again after the user goes back and edits.
 */
#include "plugins/newfile/WizardForms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/newfile/StepRules.h"
#include "plugins/newfile/WizardControls.h"
#include "plugins/newfile/WizardListDialogs.h"

namespace kiv::scaffold {

namespace {

// The SFR definition file's row: whether it is included, and which.
QHBoxLayout* SfrRow(QWidget* page, QCheckBox*& include, QComboBox*& file, const QStringList& files) {
    // Both pointers are references to the caller's members, so they are valid once this returns.
    // The caller must still add the row to its own layout.
    auto* row = new QHBoxLayout;
    include = Named(new QCheckBox(U("嵌入SFR定义文件"), page), "Chk_Include_SFR");
    file = Named(new QComboBox(page), "Cmb_Include_SFR");
    file->addItems(files);
    row->addWidget(include);
    row->addWidget(new QLabel(U("选择SFR定义文件"), page));
    row->addWidget(file);
    return row;
}

} // namespace

// The rows come first because ConnectControls and UpdateEnabling dereference the widgets that
// ControlRow, AddMacroRows and AddIncludeRows create.
TFrame_Step_2_0::TFrame_Step_2_0(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_2_0");
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading("汇编程序设置", this));
    Chk_Include_MainCode = Named(new QCheckBox(U("产生复位程序代码"), this), "Chk_Include_MainCode");
    v->addWidget(Chk_Include_MainCode);
    v->addLayout(ControlRow("SET", "Set", Chk_Include_Set, Txt_Include_Set));
    v->addLayout(ControlRow("RESET", "ReSet", Chk_Include_ReSet, Txt_Include_ReSet));
    AddMacroRows(v);
    AddIncludeRows(v);
    ConnectControls();
    UpdateEnabling();
}

// An assembler control's row: its check box, and its parameters typed in
// upper case; the pair is named Chk_Include_<name> and Txt_Include_<name>.
QHBoxLayout* TFrame_Step_2_0::ControlRow(const char* control, const char* name, QCheckBox*& check,
                                         QLineEdit*& edit) {
    auto* row = new QHBoxLayout;
    check = new QCheckBox(U("汇编控制 ") + QLatin1String(control), this);
    check->setObjectName(QLatin1String("Chk_Include_") + QLatin1String(name));
    edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String("Txt_Include_") + QLatin1String(name));
    row->addWidget(check);
    row->addWidget(new QLabel(U("参数"), this));
    row->addWidget(edit);
    row->addWidget(new QLabel(U("(以逗号分隔)"), this));
    // textEdited fires for typing but not for setText, so the handler does not call itself.
    // setText moves the cursor to the end, hence the saved position: typing in the middle of the
    // text would otherwise jump after one character.
    connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& t) {
        const int pos = edit->cursorPosition();
        edit->setText(t.toUpper());
        edit->setCursorPosition(pos);
    });
    return row;
}

// The macro check box, the macro list and its buttons.
void TFrame_Step_2_0::AddMacroRows(QVBoxLayout* v) {
    Chk_Include_Marco = Named(new QCheckBox(U("定义宏"), this), "Chk_Include_Marco");
    v->addWidget(Chk_Include_Marco);
    auto* macroRow = new QHBoxLayout;
    TView_Marco = Named(new kiv::ui::TreeList(this), "TView_Marco");
    TView_Marco->AddColumn("Column_Marco_Name", U("宏名"), 150);
    TView_Marco->AddColumn("Column_Marco_Para", U("参数"), 250);
    TView_Marco->setRootIsDecorated(false);
    macroRow->addWidget(TView_Marco);
    auto* buttons = new QVBoxLayout;
    Cmd_Code_New = Named(new QPushButton(U("添加(&A)"), this), "Cmd_Code_New");
    Cmd_Code_Delete = Named(new QPushButton(U("删除(&D)"), this), "Cmd_Code_Delete");
    Cmd_Code_Modify = Named(new QPushButton(U("修改(&M)"), this), "Cmd_Code_Modify");
    for (QPushButton* b : {Cmd_Code_New, Cmd_Code_Delete, Cmd_Code_Modify})
        buttons->addWidget(b);
    buttons->addStretch();
    macroRow->addLayout(buttons);
    v->addLayout(macroRow);
}

// The included files: the SFR definitions and the INC file of the same name.
void TFrame_Step_2_0::AddIncludeRows(QVBoxLayout* v) {
    v->addWidget(Heading("嵌入文件设置", this));
    // The SFR box starts unchecked here, while the INC box below starts checked.
    v->addLayout(SfrRow(this, Chk_Include_SFR, Cmb_Include_SFR, {"REG51.INC", "REG52.INC"}));
    Chk_Include_Inc = Named(new QCheckBox(U("产生同名的嵌入(INC)文件"), this), "Chk_Include_Inc");
    Chk_Include_Inc->setChecked(true);
    v->addWidget(Chk_Include_Inc);
}

void TFrame_Step_2_0::ConnectControls() {
    for (QCheckBox* c : {Chk_Include_SFR, Chk_Include_Set, Chk_Include_ReSet, Chk_Include_Marco})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(Cmd_Code_New, &QPushButton::clicked, this, [this] { AddMacro(); });
    connect(Cmd_Code_Modify, &QPushButton::clicked, this, [this] { ModifyMacro(); });
    // Deleting the item also takes it out of the tree, so the count that UpdateEnabling reads next
    // is already the new one. With no focused row nothing is deleted.
    connect(Cmd_Code_Delete, &QPushButton::clicked, this, [this] {
        if (auto* item = TView_Marco->FocusedNode()) delete item;
        UpdateEnabling();
    });
    connect(TView_Marco, &QTreeWidget::itemDoubleClicked, this, [this] { ModifyMacro(); });
}

// Sets the state from scratch on each call, so it may run at any time after construction. Deleting
// and modifying need both the macro box and at least one row; adding needs just the box, as the
// list starts empty.
void TFrame_Step_2_0::UpdateEnabling() {
    Colour(Cmb_Include_SFR, Chk_Include_SFR->isChecked());
    Colour(Txt_Include_Set, Chk_Include_Set->isChecked());
    Colour(Txt_Include_ReSet, Chk_Include_ReSet->isChecked());
    const bool macros = Chk_Include_Marco->isChecked();
    Colour(TView_Marco, macros);
    Cmd_Code_New->setEnabled(macros);
    Cmd_Code_Delete->setEnabled(macros && TView_Marco->topLevelItemCount() > 0);
    Cmd_Code_Modify->setEnabled(macros && TView_Marco->topLevelItemCount() > 0);
}

// One dialog serves a whole series of macros. mrOk adds the entry and asks for the next, mrYes
// adds it and stops, and any other result stops without adding. Macros added earlier in the series
// stay in the list when the user then cancels.
void TFrame_Step_2_0::AddMacro() {
    TFrm_MarcoInfo form(this, false);
    while (true) {
        const int result = form.ShowModal();
        if (result != kiv::ui::mrOk && result != kiv::ui::mrYes) break;
        // Collected anew on each pass, so a macro added a moment ago already counts as taken.
        std::vector<std::string> names = otherNames;
        for (int k = 0; k < TView_Marco->topLevelItemCount(); ++k)
            names.push_back(G(TView_Marco->topLevelItem(k)->text(0)));
        const NameProblem problem = CheckAsmName(form.Name(), names);
        if (problem != NameProblem::None) {
            Refuse(&form, NameProblemText(NameKind::Macro, problem, form.Name()));
            form.Txt_Marco_Name->setFocus();
            // Skips the clearing below, so a refused entry keeps its text for correction.
            continue;
        }
        TView_Marco->AddNode({kiv::ui::FromGbk(form.Name()), kiv::ui::FromGbk(form.Para())});
        if (result == kiv::ui::mrYes) break;
        form.Txt_Marco_Name->clear();
        form.Txt_Marco_Para->clear();
    }
    UpdateEnabling();
}

// Edits the focused macro in place and leaves the loop after the first accepted entry. A double
// click arrives here without passing the button's enabled state, which is why the check box is
// tested again.
void TFrame_Step_2_0::ModifyMacro() {
    QTreeWidgetItem* row = TView_Marco->FocusedNode();
    if (!row || !Chk_Include_Marco->isChecked()) return;
    TFrm_MarcoInfo form(this, true);
    form.Txt_Marco_Name->setText(row->text(0).trimmed());
    form.Txt_Marco_Para->setText(row->text(1).trimmed());
    while (form.ShowModal() == kiv::ui::mrOk) {
        std::vector<std::string> names = otherNames;
        // The edited row is left out, otherwise keeping its name and changing just the parameters
        // would be refused as a duplicate.
        for (int k = 0; k < TView_Marco->topLevelItemCount(); ++k)
            if (TView_Marco->topLevelItem(k) != row)
                names.push_back(G(TView_Marco->topLevelItem(k)->text(0)));
        const NameProblem problem = CheckAsmName(form.Name(), names);
        if (problem != NameProblem::None) {
            Refuse(&form, NameProblemText(NameKind::Macro, problem, form.Name()));
            form.Txt_Marco_Name->setFocus();
            continue;
        }
        row->setText(0, kiv::ui::FromGbk(form.Name()));
        row->setText(1, kiv::ui::FromGbk(form.Para()));
        break;
    }
}

// Texts and macros are copied even when their check box is off, so a consumer has to test
// includeSet, includeReSet or defineMacro as well. Clearing the macros first keeps a second call
// from doubling them.
void TFrame_Step_2_0::Read(Settings& s) const {
    s.asmIncludeSFR = Chk_Include_SFR->isChecked();
    s.asmSFRName = G(Cmb_Include_SFR->currentText());
    s.includeInc = Chk_Include_Inc->isChecked();
    s.mainCode = Chk_Include_MainCode->isChecked();
    s.includeSet = Chk_Include_Set->isChecked();
    s.setText = plugin::Trim(G(Txt_Include_Set->text()));
    s.includeReSet = Chk_Include_ReSet->isChecked();
    s.reSetText = plugin::Trim(G(Txt_Include_ReSet->text()));
    s.defineMacro = Chk_Include_Marco->isChecked();
    s.macros.clear();
    for (int k = 0; k < TView_Marco->topLevelItemCount(); ++k)
        s.macros.push_back(
            {G(TView_Marco->topLevelItem(k)->text(0)), G(TView_Marco->topLevelItem(k)->text(1))});
}

TFrame_Step_2_1::TFrame_Step_2_1(QWidget* parent) : QFrame(parent) {
    NewFrame(this, "FFrame_Step_2_1");
    auto* v = new QVBoxLayout(this);
    v->addWidget(Heading("C程序设置", this));
    // The order is significant: position k here is also the index into Chk_Template_H and
    // Settings::stdHeaders.
    static const char* kTexts[kStdHeaderCount] = {
        "标准输入输出(STDIO.H)", "数学运算(MATH.H)",     "字符函数(CTYPE.H)",
        "串操作函数(STRING.H)",  "标准库函数(STDLIB.H)", "绝对地址访问(ABSACC.H)",
        "内部函数(INTRINS.H)",   "内部参数表(STDARG.H)", "全程跳转(SETJMP.H)"};
    auto* grid = new QGridLayout;
    for (int k = 0; k < kStdHeaderCount; ++k) {
        Chk_Template_H[k] = new QCheckBox(U(kTexts[k]), this);
        // Object names start at 2, so k = 0 becomes Chk_Template_H_2.
        Chk_Template_H[k]->setObjectName(QString("Chk_Template_H_%1").arg(k + 2));
        // Fills three columns row by row: k = 4 lands in row 1, column 1.
        grid->addWidget(Chk_Template_H[k], k / 3, k % 3);
    }
    v->addLayout(grid);
    v->addWidget(Heading("头文件设置", this));
    v->addLayout(SfrRow(this, Chk_Include_SFR, Cmb_Include_SFR, {"REG51.H", "REG52.H"}));
    Chk_Include_SFR->setChecked(true);
    Chk_Include_H = Named(new QCheckBox(U("产生同名的头文件"), this), "Chk_Include_H");
    Chk_Include_H->setChecked(true);
    v->addWidget(Chk_Include_H);
    v->addStretch();
    // Connected after the box was checked above, so that first change is not signalled and the
    // next line sets the combo box directly.
    connect(Chk_Include_SFR, &QCheckBox::toggled, this, [this](bool on) { Colour(Cmb_Include_SFR, on); });
    Colour(Cmb_Include_SFR, true);
}

// The file name is stored whether or not the SFR box is checked; cIncludeSFR tells if it applies.
// Each stdHeaders entry is assigned, so no earlier choice survives.
void TFrame_Step_2_1::Read(Settings& s) const {
    s.cIncludeSFR = Chk_Include_SFR->isChecked();
    s.cSFRName = G(Cmb_Include_SFR->currentText());
    s.includeH = Chk_Include_H->isChecked();
    for (int k = 0; k < kStdHeaderCount; ++k)
        s.stdHeaders[k] = Chk_Template_H[k]->isChecked();
}

} // namespace kiv::scaffold
