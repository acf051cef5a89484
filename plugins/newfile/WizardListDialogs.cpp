/*
 * Builds three small entry dialogs, for a macro, a segment, and a function or variable, with a
 * shared row of buttons. Each confirming button runs the dialog's Accept, which either refuses the
 * entry and returns the focus to the faulty box, or sets the modal result. The result tells the
 * two buttons apart: mrOk for the first and mrYes for add-and-close. The dialogs do not touch the
 * lists; the values are fetched through getters such as Name, Info and Type.
 */
#include "plugins/newfile/WizardListDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "plugin-common/ModuleFunction.h"
#include "plugins/newfile/StepRules.h"
#include "plugins/newfile/WizardControls.h"

namespace kiv::scaffold {
namespace {

// The buttons of an add/modify dialog: OK adds and stays, AddClose adds and
// closes, Cancel closes.
struct DialogButtons {
    QPushButton *ok, *addClose, *cancel;
};

// Cancel is wired completely here, while the clicks of ok and addClose are left to each dialog,
// because they run its own Accept. The buttons belong to the form, so the returned struct holds
// plain pointers.
DialogButtons AddButtons(kiv::ui::Form* form, QBoxLayout* layout, bool modify) {
    DialogButtons b;
    auto* row = new QHBoxLayout;
    b.ok = Named(new QPushButton(modify ? U("修改(&M)") : U("添加(&A)"), form), "Cmd_Ok");
    b.addClose = Named(new QPushButton(U("添加关闭(&O)"), form), "Cmd_AddClose");
    b.cancel = Named(new QPushButton(U("关闭(&C)"), form), "Cmd_Cancel");
    // When modifying there is a single row to change, so one confirming button is enough. The
    // hidden button still exists and can be connected as usual.
    b.addClose->setVisible(!modify);
    row->addStretch();
    row->addWidget(b.ok);
    row->addWidget(b.addClose);
    row->addWidget(b.cancel);
    row->addStretch();
    layout->addLayout(row);
    form->SetCancelButton(b.cancel);
    form->SetButtonResult(b.cancel, kiv::ui::mrCancel);
    // Enter in a box therefore acts like OK and goes through the same checks.
    form->SetDefaultButton(b.ok);
    return b;
}

} // namespace

TFrm_MarcoInfo::TFrm_MarcoInfo(QWidget* owner, bool modify) : TFrm_Base_1(owner) {
    setObjectName("TFrm_MarcoInfo");
    setWindowTitle(U("宏定义"));
    auto* v = new QVBoxLayout(this);
    auto* grid = new QFormLayout;
    Txt_Marco_Name = Named(new QLineEdit(this), "Txt_Marco_Name");
    Txt_Marco_Para = Named(new QLineEdit(this), "Txt_Marco_Para");
    Txt_Marco_Para->setPlaceholderText(U("(以逗号分隔)"));
    grid->addRow(U("宏名"), Txt_Marco_Name);
    grid->addRow(U("参数"), Txt_Marco_Para);
    v->addLayout(grid);
    // '?' is let through here, unlike in the function and variable dialog.
    NameFilter(Txt_Marco_Name, true, false);
    // Upper-cases while the user types. textEdited is not sent for setText, so the handler does
    // not call itself, and text set by code keeps its case. setText moves the cursor to the end,
    // so the position is saved and restored: typing b between A and C gives "AbC" with the cursor
    // at 2, then "ABC" with the cursor still at 2.
    for (QLineEdit* e : {Txt_Marco_Name, Txt_Marco_Para})
        connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(pos);
        });
    auto b = AddButtons(this, v, modify);
    connect(b.ok, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrOk); });
    connect(b.addClose, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrYes); });
}

std::string TFrm_MarcoInfo::Name() const {
    return plugin::Trim(G(Txt_Marco_Name->text()));
}

std::string TFrm_MarcoInfo::Para() const {
    return plugin::Trim(G(Txt_Marco_Para->text()));
}

// The name is checked against an empty list, and only Empty and Syntax are refused, so a clash
// with an existing name is not detected here.
void TFrm_MarcoInfo::Accept(int result) {
    const NameProblem name = CheckAsmName(Name(), {});
    if (name == NameProblem::Empty || name == NameProblem::Syntax) {
        Refuse(this, NameProblemText(NameKind::Macro, name, Name()));
        return Txt_Marco_Name->setFocus();
    }
    if (!IsIdentifierList(Para(), true)) {
        Refuse(this, ListProblemText({}, Name()));
        return Txt_Marco_Para->setFocus();
    }
    setModalResult(result);
}

TFrm_SegmentInfo::TFrm_SegmentInfo(QWidget* owner, int type, bool modify) : TFrm_Base_1(owner) {
    setObjectName("TFrm_SegmentInfo");
    setWindowTitle(U("段名"));
    auto* v = new QVBoxLayout(this);
    auto* grid = new QFormLayout;
    Txt_Name = Named(new QLineEdit(this), "Txt_Name");
    grid->addRow(U("段名"), Txt_Name);
    v->addLayout(grid);
    RBox_Parm = Named(new QGroupBox(U(" 段参数 "), this), "RBox_Parm");
    auto* rv = new QVBoxLayout(RBox_Parm);
    // Indexed by the segment type, so the rows must follow the order of the type constants. The
    // texts serve as both captions and stored values: Info returns them and SetInfo compares with
    // them. NONE must stay first in each row, since params_[0] is taken to mean no parameter.
    static const std::vector<const char*> kItems[kSegmentTypes] = {
        {"NONE", "OVERLAYABLE", "INBLOCK", "INPAGE", "PAGE"},
        {"NONE", "OVERLAYABLE", "BITADDRESSABLE"},
        {"NONE", "OVERLAYABLE"},
        {"NONE", "OVERLAYABLE", "INPAGE", "PAGE"},
        {"NONE"}};
    for (const char* item : kItems[type]) {
        auto* r = new QRadioButton(item, RBox_Parm);
        rv->addWidget(r);
        params_.push_back(r);
    }
    // One button is checked from the start; the buttons share a parent, so Qt keeps exactly one
    // checked afterwards.
    params_[0]->setChecked(true);
    // A bit segment has no choice to offer, so the box is hidden, but its buttons still exist and
    // Info works unchanged.
    RBox_Parm->setVisible(type != kSegBit);
    v->addWidget(RBox_Parm);
    auto b = AddButtons(this, v, modify);
    connect(b.ok, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrOk); });
    connect(b.addClose, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrYes); });
}

// NONE is returned as an empty parameter, not as the word: with INPAGE checked the row holds
// "INPAGE", with NONE it holds "".
SegmentRow TFrm_SegmentInfo::Info() const {
    SegmentRow r{plugin::Trim(G(Txt_Name->text())), ""};
    for (QRadioButton* p : params_)
        if (p->isChecked() && p != params_[0]) r.parameter = G(p->text());
    return r;
}

void TFrm_SegmentInfo::SetInfo(const SegmentRow& r) {
    Txt_Name->setText(kiv::ui::FromGbk(r.name));
    // NONE is the fallback for an empty parameter or one this type does not offer. Without it, the
    // choice from an earlier call would remain.
    params_[0]->setChecked(true);
    for (QRadioButton* p : params_)
        if (G(p->text()) == r.parameter) p->setChecked(true);
}

// The name's emptiness is the single condition tested before the dialog gives its result.
void TFrm_SegmentInfo::Accept(int result) {
    if (Info().name.empty()) {
        Refuse(this, NameProblemText(NameKind::Segment, NameProblem::Empty, {}));
        return Txt_Name->setFocus();
    }
    setModalResult(result);
}

// One class serves both uses. In the variable form Cmb_Type and Txt_Para stay null, and in the
// function form types_ stays empty, so code using them must look at variable_ first.
TFrm_FunctionInfo::TFrm_FunctionInfo(QWidget* owner, bool modify, bool variable)
    : TFrm_Base_1(owner), variable_(variable) {
    setObjectName(variable ? "TFrm_VariableInfo" : "TFrm_FunctionInfo");
    setWindowTitle(variable ? U("添加变量") : U("添加函数"));
    auto* v = new QVBoxLayout(this);
    auto* grid = new QFormLayout;
    Txt_Name = Named(new QLineEdit(this), "Txt_Name");
    NameFilter(Txt_Name, false, false);
    if (variable) {
        grid->addRow(U("变量名"), Txt_Name);
        auto* box = new QGroupBox(U(" 变量类型 "), this);
        auto* bv = new QVBoxLayout(box);
        static const char* kNames[] = {"Rad_Bit",  "Rad_Char", "Rad_UChar", "Rad_Int",
                                       "Rad_UInt", "Rad_Long", "Rad_ULong", "Rad_Float"};
        // The position in types_ is the type number that Type returns. kNames must therefore have
        // an entry for every variable type, in the same order.
        for (int t = 0; t < int(kVariableTypes.size()); ++t) {
            auto* r = Named(new QRadioButton(t == 0 ? "Bit" : kVariableTypes[t], box), kNames[t]);
            bv->addWidget(r);
            types_.push_back(r);
        }
        types_[0]->setChecked(true);
        v->addLayout(grid);
        v->addWidget(box);
    } else {
        Cmb_Type = Named(new QComboBox(this), "Cmb_Type");
        for (const char* t : kFunctionTypes)
            Cmb_Type->addItem(t);
        // The preset needs at least nine entries in kFunctionTypes. With fewer, Qt would leave
        // nothing selected and Accept would ask for a return type.
        Cmb_Type->setCurrentIndex(8);
        Txt_Para = Named(new QLineEdit(this), "Txt_Para");
        grid->addRow(U("返回类型"), Cmb_Type);
        grid->addRow(U("函数"), Txt_Name);
        grid->addRow(U("形参"), Txt_Para);
        v->addLayout(grid);
    }
    auto b = AddButtons(this, v, modify);
    if (modify && !variable) b.ok->setText(U("修改"));
    connect(b.ok, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrOk); });
    connect(b.addClose, &QPushButton::clicked, this, [this] { Accept(kiv::ui::mrYes); });
}

// The number is an index into kFunctionTypes or kVariableTypes, depending on variable_, so it has
// no meaning without knowing the form. The combo box can give -1 when nothing is selected.
int TFrm_FunctionInfo::Type() const {
    if (!variable_) return Cmb_Type->currentIndex();
    for (int t = 0; t < int(types_.size()); ++t)
        if (types_[t]->isChecked()) return t;
    return 0;
}

// For a variable, a number out of range is ignored and the present choice stays; for a function,
// it goes to the combo box, where -1 clears the selection.
void TFrm_FunctionInfo::SetType(int t) {
    if (!variable_)
        Cmb_Type->setCurrentIndex(t);
    else if (t >= 0 && t < int(types_.size()))
        types_[t]->setChecked(true);
}

std::string TFrm_FunctionInfo::Name() const {
    return plugin::Trim(G(Txt_Name->text()));
}

void TFrm_FunctionInfo::Accept(int result) {
    // variable_ is tested first because there is no combo box in the variable form.
    if (!variable_ && Cmb_Type->currentIndex() < 0) {
        Refuse(this, G(U("请选择返回类型")));
        return Cmb_Type->setFocus();
    }
    const NameProblem name = CheckCName(Name(), {}, false);
    if (name == NameProblem::Empty || name == NameProblem::Syntax) {
        Refuse(this, NameProblemText(variable_ ? NameKind::Variable : NameKind::Function, name, Name()));
        return Txt_Name->setFocus();
    }
    setModalResult(result);
}

} // namespace kiv::scaffold
