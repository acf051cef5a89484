/*
 * Shows the linker settings of a Keil project item and writes user edits back into its
 * CKeilLinkCtrl as they are typed. LoadData binds the page to an item; from then on field changes
 * arrive in OnEdit and the check box in OnUseTargetLayout, and both finish by rebuilding the
 * read-only control text. While filling_ is set, both handlers ignore signals, so values put in by
 * code are not taken for user input. The two address ranges are either stored text or derived from
 * the target settings, and are derived again when the page is shown.
 */
#include "builder/dialogs/KeilOptionPages.h"

#include "builder/KeilControls.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Utf8Text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using kiv::ui::FromGbk;
using kiv::ui::ToGbk;
using kiv::ui::U;

namespace {

struct LinkEdit {
    int id;
    std::string CKeilLinkCtrl::*member;
};

// Ties each edit field's control id to the string it edits. The table drives creation, filling,
// signal hookup and storing, so a new field needs an entry here as well as a place in the layout.
constexpr LinkEdit kLinkEdits[] = {
    {1016, &CKeilLinkCtrl::BitBase},   {1017, &CKeilLinkCtrl::Bit},        {1018, &CKeilLinkCtrl::Code},
    {1019, &CKeilLinkCtrl::DataBase},  {1020, &CKeilLinkCtrl::Data},       {1021, &CKeilLinkCtrl::IdataBase},
    {1022, &CKeilLinkCtrl::Idata},     {1023, &CKeilLinkCtrl::Pdata},      {1024, &CKeilLinkCtrl::Precede},
    {1025, &CKeilLinkCtrl::Stack},     {1026, &CKeilLinkCtrl::Xdata},      {1027, &CKeilLinkCtrl::Misc},
    {1028, &CKeilLinkCtrl::CodeRange}, {1029, &CKeilLinkCtrl::XdataRange},
};

} // namespace

CKeilLinkPage::CKeilLinkPage(QWidget* parent) : CKeilOptionPage(9603, parent) {
    for (const LinkEdit& e : kLinkEdits)
        NewEdit(e.id);
    useTarget_ = NewCheck(1030, "使用目标窗口定义");
    controls_ = NewControlText(1031);

    auto* segments = new QGroupBox(U("段地址分配"), this);
    auto* grid = new QGridLayout(segments);
    // A second id of 0 means the row has one field, which then spans both columns: row 1 stretches
    // field 1018, while row 0 puts 1016 and 1017 side by side.
    auto row = [&](int r, const char* label, int first, int second) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), segments), r, 0);
        grid->addWidget(Control<QLineEdit>(first), r, 1, 1, second ? 1 : 2);
        if (second) grid->addWidget(Control<QLineEdit>(second), r, 2);
    };
    row(0, "Bit", 1016, 1017);
    row(1, "Code", 1018, 0);
    row(2, "Data", 1019, 1020);
    row(3, "Idata", 1021, 1022);
    row(4, "Pdata", 1023, 0);
    row(5, "Precede", 1024, 0);
    row(6, "Stack", 1025, 0);
    row(7, "Xdata", 1026, 0);

    auto* lower = new QGridLayout;
    lower->addWidget(new QLabel(U("杂项"), this), 0, 0);
    lower->addWidget(Control<QLineEdit>(1027), 0, 1);
    lower->addWidget(useTarget_, 1, 0, 1, 2);
    lower->addWidget(new QLabel(U("Code地址范围"), this), 2, 0);
    lower->addWidget(Control<QLineEdit>(1028), 2, 1);
    lower->addWidget(new QLabel(U("Xdata地址范围"), this), 3, 0);
    lower->addWidget(Control<QLineEdit>(1029), 3, 1);
    lower->addWidget(new QLabel(U("控制选项"), this), 4, 0);
    lower->addWidget(controls_, 4, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(segments);
    layout->addLayout(lower);

    for (const LinkEdit& e : kLinkEdits) {
        const int id = e.id;
        connect(Control<QLineEdit>(id), &QLineEdit::textChanged, this, [this, id] { OnEdit(id); });
    }
    connect(useTarget_, &QCheckBox::toggled, this, [this] { OnUseTargetLayout(); });
}

std::string* CKeilLinkPage::Member(int id) const {
    if (!link_) return nullptr;
    for (const LinkEdit& e : kLinkEdits)
        if (e.id == id) return &(link_->*e.member);
    return nullptr;
}

void CKeilLinkPage::LoadData(CKeilProjectItem* item) {
    item_ = item;
    link_ = item ? item->GetLinkCtrl() : nullptr;
    target_ = item ? item->GetTargetCtrl() : nullptr;
    if (!link_) return;
    filling_ = true;
    for (const LinkEdit& e : kLinkEdits)
        Control<QLineEdit>(e.id)->setText(FromGbk(link_->*e.member));
    useTarget_->setChecked(link_->UseTargetLayout != 0);
    filling_ = false;
    // Must follow the loop above, because with the target layout in use it replaces the stored
    // ranges just shown with derived ones.
    ShowRanges();
    RefreshControlText();
}

void CKeilLinkPage::ShowRanges() {
    if (!link_) return;
    const bool layout = link_->UseTargetLayout != 0;
    QLineEdit* code = Control<QLineEdit>(1028);
    QLineEdit* xdata = Control<QLineEdit>(1029);
    code->setEnabled(!layout);
    xdata->setEnabled(!layout);
    if (!layout) return;
    filling_ = true;
    code->setText(FromGbk(FormatRangeList(target_, true)));
    xdata->setText(FromGbk(FormatRangeList(target_, false)));
    filling_ = false;
}

void CKeilLinkPage::OnEdit(int id) {
    if (filling_ || !link_) return;
    // With the target layout in use the range fields show derived text, which must not overwrite
    // the stored ranges.
    if ((id == 1028 || id == 1029) && link_->UseTargetLayout) return;
    if (std::string* member = Member(id)) *member = ToGbk(Control<QLineEdit>(id)->text());
    if (id != 1017) item_->SetModified();
    RefreshControlText();
}

void CKeilLinkPage::OnUseTargetLayout() {
    if (filling_ || !link_) return;
    // Switching the option off copies the derived ranges into the link settings before ShowRanges
    // unlocks the fields, so editing starts from what was visible.
    link_->UseTargetLayout = useTarget_->isChecked() ? 1 : 0;
    if (!link_->UseTargetLayout) {
        // The ranges shown so far become the stored ones.
        link_->CodeRange = ToGbk(Control<QLineEdit>(1028)->text());
        link_->XdataRange = ToGbk(Control<QLineEdit>(1029)->text());
    }
    ShowRanges();
    item_->SetModified();
    RefreshControlText();
}

// Joins the target's controls and the linker's own with a space, both built for the same tool
// mode. Without link settings the text is empty.
std::string CKeilLinkPage::ControlText() const {
    if (!link_) return {};
    const int mode = ToolMode(item_);
    std::string text = BuildTargetControls(target_, mode);
    AppendControl(text, BuildLinkControls(link_, target_, mode), " ");
    return text;
}

void CKeilLinkPage::RefreshControlText() {
    controls_->setPlainText(FromGbk(ControlText()));
}

// The target settings may have changed while the page was hidden, so the derived ranges and the
// control text are computed anew.
void CKeilLinkPage::showEvent(QShowEvent* event) {
    CKeilOptionPage::showEvent(event);
    ShowRanges();
    RefreshControlText();
}

void CKeilLinkPage::OnRefreshPage() {
    if (!link_) return;
    link_->InitCtrl();
    LoadData(item_);
    item_->SetModified();
}
