/*
 * Implements the breakpoint forms: a pass counter, a group assignment form and the manager that
 * lists all breakpoints. The manager keeps its data in rows_, and row i always belongs to
 * top-level item i of the list, so the two must change together. Load stores the GLOBALDATA
 * pointer and fills both; until then the actions do nothing. A user action changes the row through
 * the breakpoint functions, then redraws it from rows_ and, where needed, updates the action
 * states. The second page mirrors the emulator's control settings, which are written as one set
 * after each click.
 */
#include "driver/dialogs/BreakPointDialogs.h"

#include "driver/Breakpoints.h"
#include "driver/Tq38Driver.h"
#include "driver/dialogs/DialogControls.h"
#include "platform/ui/Editors.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TreeList.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kiv::driver {

namespace {

// The values are column indexes and must match the order of the AddColumn calls in NewList. The
// four group columns must stay adjacent, because a group's bit number is computed as column -
// kGroup1.
enum Column { kState, kLine, kGroup, kGroup1, kGroup2, kGroup3, kGroup4, kAddrValid, kAddress, kPath };

// The two state pictures: a red disc (enabled) and a hollow grey disc (disabled).
QPixmap StatePicture(int state) {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    if (state == 0) {
        painter.setPen(QColor(0x80, 0, 0));
        painter.setBrush(QColor(0xE0, 0x20, 0x20));
    } else {
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
        painter.setBrush(Qt::white);
    }
    // The circle spans 2 to 12 in a picture of 14, which leaves room for the two-pixel pen of the
    // grey one.
    painter.drawEllipse(2, 2, 10, 10);
    return pm;
}

void DrawCheckMark(QPainter* painter, const QRect& r) {
    // The painter is shared with the rest of the list drawing, so its pen and hints are put back
    // afterwards.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::black, 2));
    const QPoint c = r.center();
    // The three points are offsets from the cell's centre, so the mark keeps its size whatever the
    // column width.
    painter->drawPolyline(QPolygon({c + QPoint(-5, 0), c + QPoint(-1, 4), c + QPoint(5, -4)}));
    painter->restore();
}

// Accepts both kinds of separator: D:\src\main.c gives main.c, and a name without any separator is
// returned whole.
QString FileNamePart(const std::string& path) {
    std::size_t cut = path.find_last_of("/\\");
    return kiv::ui::FromGbk(cut == std::string::npos ? path : path.substr(cut + 1));
}

} // namespace

// ---- pass counter

TFrm_BPCount::TFrm_BPCount(QWidget* owner) : Form(owner) {
    setObjectName(QStringLiteral("Frm_BPCount"));
    setWindowTitle(U("断点运行计数器"));
    auto* label = new QLabel(U("断点计数器"), this);
    // Typed values above the maximum are brought back by OK.
    spin_ = new kiv::ui::SpinEdit(this, 0, 99999);
    spin_->setObjectName(QStringLiteral("Txt_BPCount"));
    // The count starts at 1 unless SetCount replaces it.
    spin_->setValue(1);
    label->setBuddy(spin_);
    ok_ = MakeButton(this, "Cmd_OK", U("运行(&R)"));
    auto* close = MakeButton(this, "Cmd_Close", U("关闭(&C)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(spin_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    SetDefaultButton(ok_);
    SetCancelButton(close);
    // Only the close button has a fixed result; the run button sets mrOk in its handler, after the
    // count has been checked.
    SetButtonResult(close, kiv::ui::mrCancel);
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (CheckOk()) setModalResult(kiv::ui::mrOk);
    });
}

void TFrm_BPCount::SetCount(int count) {
    // A count handed in by the program is clamped silently, so -5 becomes 0; only typed values go
    // through the visible correction in CheckOk.
    spin_->setValue(std::clamp(count, 0, kMaximum));
}

int TFrm_BPCount::Count() const {
    return spin_->value();
}

bool TFrm_BPCount::CheckOk() {
    // Text still being typed has to be turned into the value first, otherwise the check could see
    // the previous number.
    spin_->interpretText();
    if (spin_->value() > kMaximum) {
        // The lowered value is shown and the form stays open, so the user sees the correction and
        // has to confirm it with a second click.
        spin_->setValue(kMaximum);
        spin_->setFocus();
        return false;
    }
    return true;
}

// ---- group assignment

TFrm_BP_Attrib::TFrm_BP_Attrib(QWidget* owner) : Form(owner) {
    // OK carries its result directly here, as any combination of the four boxes is acceptable,
    // including none.
    setObjectName(QStringLiteral("Frm_BP_Attrib"));
    setWindowTitle(U("断点属性"));
    auto* group = new QGroupBox(U(" 断点分组 "), this);
    auto* inner = new QVBoxLayout(group);
    const char* texts[4] = {"断点组&1 (允许断点组1并运行 Alt+F5)", "断点组&2 (允许断点组2并运行 Alt+F6)",
                            "断点组&3 (允许断点组3并运行 Alt+F7)", "断点组&4 (允许断点组4并运行 Alt+F8)"};
    for (int i = 0; i < 4; ++i) {
        boxes_[i] = new QCheckBox(U(texts[i]), group);
        // Object names count from 1 while the array and the bits count from 0: Chk_Group_1 is
        // boxes_[0] and bit 0.
        boxes_[i]->setObjectName(QStringLiteral("Chk_Group_%1").arg(i + 1));
        inner->addWidget(boxes_[i]);
    }
    auto* ok = MakeButton(this, "Cmd_OK", U("确定(&O)"));
    auto* close = MakeButton(this, "Cmd_Close", U("取消(&C)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    SetDefaultButton(ok);
    SetCancelButton(close);
    SetButtonResult(ok, kiv::ui::mrOk);
    SetButtonResult(close, kiv::ui::mrCancel);
}

// Bit i marks group i + 1, so 5 checks groups 1 and 3. Clear bits do not uncheck a box; this suits
// the new form that EditAttributes creates for each edit.
void TFrm_BP_Attrib::SetGroups(std::uint8_t groups) {
    for (int i = 0; i < 4; ++i)
        if (groups & (1u << i)) boxes_[i]->setChecked(true);
}

// Builds the mask back from the boxes. Only bits 0 to 3 can come out, so higher bits given to
// SetGroups are not returned.
std::uint8_t TFrm_BP_Attrib::Groups() const {
    std::uint8_t g = 0;
    for (int i = 0; i < 4; ++i)
        if (boxes_[i]->isChecked()) g |= std::uint8_t(1u << i);
    return g;
}

// ---- the manager

TFrm_BPManager::TFrm_BPManager(Tq38Driver& driver, QWidget* owner) : Form(owner), driver_(driver) {
    setObjectName(QStringLiteral("Frm_BPManager"));
    setWindowTitle(U("断点管理器"));
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("MainPage"));

    // The sheets start without a parent; addTab makes the tab widget their owner.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("Sheet_Address"));
    NewList(sheet);
    QLayout* side = NewListButtons(sheet);
    auto* sheetLayout = new QHBoxLayout(sheet);
    sheetLayout->addWidget(list_, 1);
    sheetLayout->addLayout(side);
    pages_->addTab(sheet, U("断点及断点分组"));
    pages_->addTab(NewSettingsSheet(), U("断点设置"));

    auto* close = MakeButton(this, "Cmd_Close", U("关闭"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);
    // One button serves as default and cancel button, so Enter and Esc both close the form.
    // Changes made in the list are already applied by then, so there is nothing to confirm.
    SetDefaultButton(close);
    SetCancelButton(close);
    SetButtonResult(close, kiv::ui::mrCancel);
    resize(560, 360);

    // This has to follow the building of both sheets: it connects the widgets they create and
    // looks the actions up by name. UpdateActions then brings the buttons to their state for an
    // empty list.
    ConnectControls();
    UpdateActions();
}

// The list of breakpoints; state and group marks are drawn.
void TFrm_BPManager::NewList(QWidget* sheet) {
    list_ = new kiv::ui::TreeList(sheet);
    list_->setObjectName(QStringLiteral("TView_BreakPoint"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->SetSearchColumn(-1);
    list_->AddColumn(QStringLiteral("Column_State"), U("状态"), 40);
    list_->AddColumn(QStringLiteral("Column_Line"), U("行号"), 50);
    list_->AddColumn(QStringLiteral("Column_Group"), QString(), 20, false);
    for (int g = 1; g <= 4; ++g)
        list_->AddColumn(QStringLiteral("Column_Group_%1").arg(g), QString::number(g), 24);
    list_->AddColumn(QStringLiteral("Column_AddrValid"), U("地址有效"), 20, false);
    list_->AddColumn(QStringLiteral("Column_Address"), U("地址"), 70);
    // The last column takes what is left of the list's width.
    list_->AddColumn(QStringLiteral("Column_Path"), U("文件"), 100);
    list_->SetCellPainter(
        [this](QPainter* painter, const QStyleOptionViewItem& option, QTreeWidgetItem* node, int column) {
            // The row is found by the item's position, which is what ties a drawn cell to its
            // record.
            const int row = list_->indexOfTopLevelItem(node);
            // An item that is not in the list gives -1, and a position beyond rows_ has no record
            // to draw from.
            if (row < 0 || row >= int(rows_.size())) return false;
            const BreakPointRow& r = rows_[std::size_t(row)];
            if (column == kState) {
                // A negative state means there is no state to show, so no picture is drawn and the
                // cell text is empty as well.
                if (r.state < 0) return false;
                const QPixmap pm = StatePicture(r.state);
                painter->drawPixmap(option.rect.center() - QPoint(pm.width() / 2, pm.height() / 2), pm);
                return true;
            }
            if (column >= kGroup1 && column <= kGroup4) {
                // Column kGroup3 has index 5 and kGroup1 has 3, so the mask is 1 << 2 = 4. Group
                // cells report true even without a mark.
                if (r.groups & (1u << (column - kGroup1))) DrawCheckMark(painter, option.rect);
                return true;
            }
            return false;
        });
}

// A button for each list action; the buttons follow their action's text and
// enabling.
QLayout* TFrm_BPManager::NewListButtons(QWidget* sheet) {
    struct ActionSpec {
        const char* action;
        const char* button;
        const char* text;
    };
    // The action names are the keys that Action() searches for, so a renamed entry here needs the
    // same change in ConnectControls and UpdateActions.
    const ActionSpec specs[] = {{"Action_State", "Cmd_State", "禁止"},
                                {"Action_Attrib", "Cmd_Attrib", "属性"},
                                {"Action_Remove", "Cmd_Remove", "删除"},
                                {"Action_AllowAll", "Cmd_AllowAll", "全部允许"},
                                {"Action_DeAllowAll", "Cmd_DeAllowAll", "全部禁止"},
                                {"Action_RemoveAll", "Cmd_RemoveAll", "全部删除"}};
    auto* side = new QVBoxLayout;
    for (const ActionSpec& s : specs) {
        // The form is the action's parent, which is what lets findChild reach it later.
        auto* action = new QAction(U(s.text), this);
        action->setObjectName(QString::fromLatin1(s.action));
        auto* button = MakeButton(sheet, s.button, action->text());
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // UpdateActions touches only the actions; this connection carries the text and the enabled
        // state over to the button.
        connect(action, &QAction::changed, button, [button, action] {
            button->setText(action->text());
            button->setEnabled(action->isEnabled());
        });
        side->addWidget(button);
    }
    side->addStretch();
    return side;
}

// The emulator's address and outside-signal breakpoint controls.
QWidget* TFrm_BPManager::NewSettingsSheet() {
    // Each pair of radio buttons has its own group box as parent. Qt makes radio buttons exclusive
    // among siblings, so the address choice and the trigger edge do not disturb each other. Index
    // 1 of each pair is the item that the getters report as 1.
    auto* other = new QWidget;
    other->setObjectName(QStringLiteral("Sheet_Exterior"));
    auto* addrGroup = new QGroupBox(U(" 仿真器断点控制 "), other);
    addrGroup->setObjectName(QStringLiteral("Rad_BP_Addr"));
    auto* addrLayout = new QVBoxLayout(addrGroup);
    addr_[0] = new QRadioButton(U("禁止地址断点"), addrGroup);
    addr_[1] = new QRadioButton(U("允许地址断点"), addrGroup);
    addrLayout->addWidget(addr_[0]);
    addrLayout->addWidget(addr_[1]);
    ext_ = new QCheckBox(U("外部信号断点使能"), other);
    ext_->setObjectName(QStringLiteral("Chk_BP_Ext"));
    triggerGroup_ = new QGroupBox(other);
    triggerGroup_->setObjectName(QStringLiteral("Rad_BP_Ext_Trigger"));
    auto* trigLayout = new QVBoxLayout(triggerGroup_);
    trigger_[0] = new QRadioButton(U("外部信号上升沿"), triggerGroup_);
    trigger_[1] = new QRadioButton(U("外部信号下降沿"), triggerGroup_);
    trigLayout->addWidget(trigger_[0]);
    trigLayout->addWidget(trigger_[1]);
    addr_[0]->setChecked(true);
    trigger_[0]->setChecked(true);
    // The edge can be chosen only while the outside signal is enabled, and the check box starts
    // cleared.
    triggerGroup_->setEnabled(false);
    auto* otherLayout = new QVBoxLayout(other);
    otherLayout->addWidget(addrGroup);
    otherLayout->addWidget(ext_);
    otherLayout->addWidget(triggerGroup_);
    otherLayout->addStretch();
    return other;
}

void TFrm_BPManager::ConnectControls() {
    connect(Action("Action_State"), &QAction::triggered, this, [this] { ToggleState(); });
    connect(Action("Action_Attrib"), &QAction::triggered, this, [this] { EditAttributes(); });
    connect(Action("Action_Remove"), &QAction::triggered, this, [this] { RemoveFocused(); });
    // The argument of SetAll means disable, so false is the call that allows all breakpoints.
    connect(Action("Action_AllowAll"), &QAction::triggered, this, [this] { SetAll(false); });
    connect(Action("Action_DeAllowAll"), &QAction::triggered, this, [this] { SetAll(true); });
    connect(Action("Action_RemoveAll"), &QAction::triggered, this, [this] { RemoveAll(); });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node, int column) {
        // A single click on a group cell toggles that group. The double-click handler below leaves
        // these columns out, so fast clicking on a mark does not open the attribute form.
        if (column >= kGroup1 && column <= kGroup4)
            ClickGroup(list_->indexOfTopLevelItem(node), column - kGroup1);
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int column) {
        if (column < kGroup1 || column > kGroup4) EditAttributes();
    });
    // clicked comes from the user only and not from setChecked, so showing values that were read
    // does not start a write.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(addr_[0]), static_cast<QAbstractButton*>(addr_[1]),
          static_cast<QAbstractButton*>(ext_), static_cast<QAbstractButton*>(trigger_[0]),
          static_cast<QAbstractButton*>(trigger_[1])})
        connect(b, &QAbstractButton::clicked, this, [this] {
            triggerGroup_->setEnabled(ext_->isChecked());
            WriteControls();
        });
}

// Returns null for an unknown name, and the callers use the result without a test, so each name
// must match an entry in NewListButtons.
QAction* TFrm_BPManager::Action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

int TFrm_BPManager::_BP_Addr_Enable() const {
    return addr_[1]->isChecked() ? 1 : 0;
}
void TFrm_BPManager::Set_BP_Addr_Enable(int item) {
    // Any item other than 1 selects the first button, which keeps the index inside the pair.
    addr_[item == 1 ? 1 : 0]->setChecked(true);
}
bool TFrm_BPManager::_BP_Ext_Enable() const {
    return ext_->isChecked();
}
void TFrm_BPManager::Set_BP_Ext_Enable(bool enable) {
    ext_->setChecked(enable);
    // setChecked raises no clicked signal, so the trigger group has to be switched here as well as
    // in the click handler.
    triggerGroup_->setEnabled(enable);
}
int TFrm_BPManager::_BP_Ext_Trigger() const {
    return trigger_[1]->isChecked() ? 1 : 0;
}
void TFrm_BPManager::Set_BP_Ext_Trigger(int item) {
    trigger_[item == 1 ? 1 : 0]->setChecked(true);
}

// The pointer is kept for all later actions and must stay valid as long as the form is used.
void TFrm_BPManager::Load(GLOBALDATA* p, const DebugInfoReader& reader) {
    p_ = p;
    // Holds WriteControls back until the controls and the list are complete.
    ready_ = false;
    // If the read fails, the controls keep their present setting and the breakpoints are listed
    // all the same.
    if (control_.Read(driver_, p)) {
        Set_BP_Addr_Enable(control_.addressEnable());
        Set_BP_Ext_Enable(control_.externalEnable());
        Set_BP_Ext_Trigger(control_.externalTrigger());
    }
    rows_ = LoadBreakPointRows(p, reader);
    FillList();
    ready_ = true;
}

// Sends all three settings together, whichever control was clicked. Afterwards the controls are
// set again from control_, so they show the values held there and not merely the click.
void TFrm_BPManager::WriteControls() {
    if (!ready_ || !p_) return;
    control_.Write(driver_, p_, _BP_Addr_Enable(), _BP_Ext_Enable(), _BP_Ext_Trigger());
    if (control_.read) {
        ready_ = false;
        Set_BP_Addr_Enable(control_.addressEnable());
        Set_BP_Ext_Enable(control_.externalEnable());
        Set_BP_Ext_Trigger(control_.externalTrigger());
        ready_ = true;
    }
}

// Adds one empty item per record in the order of rows_, which sets up the shared index, and then
// fills each from its record. rows_ must already hold the new records.
void TFrm_BPManager::FillList() {
    list_->clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        list_->AddNode(QStringList());
        RefreshRow(int(i));
    }
    // Needed for an empty list too, where no current item change might come to refresh the
    // buttons.
    UpdateActions();
}

void TFrm_BPManager::RefreshRow(int row) {
    QTreeWidgetItem* node = list_->topLevelItem(row);
    if (!node) return;
    const BreakPointRow& r = rows_[std::size_t(row)];
    // The general options supply the hex style; without them style 0 is used.
    const _GeneralOption* o = p_ ? kiv::plugin::GetGeneralOption(p_) : nullptr;
    node->setText(kState, r.state < 0 ? QString() : QString::number(r.state));
    node->setText(kLine, r.line < 0 ? QString() : QString::number(r.line));
    node->setText(kGroup, QString::number(r.groups));
    node->setText(kAddrValid, r.addressValid ? QStringLiteral("1") : QStringLiteral("0"));
    // An address is written only when it is valid, so a row without one shows an empty cell
    // instead of a misleading zero.
    node->setText(kAddress, r.addressValid ? kiv::ui::FromGbk(kiv::plugin::ValueToText(
                                                 std::int32_t(r.address), 1, o ? o->HexDisplay : 0, 4))
                                           : QString());
    node->setText(kPath, FileNamePart(r.path));
    // The group marks are drawn from r.groups and those columns have no text to change, so the
    // repaint is requested explicitly.
    list_->viewport()->update();
}

// Uses the current item and not the selection: with several rows selected, the single-row actions
// still work on one. Returns -1 when there is no current item.
int TFrm_BPManager::FocusedRow() const {
    QTreeWidgetItem* node = list_->currentItem();
    return node ? list_->indexOfTopLevelItem(node) : -1;
}

void TFrm_BPManager::UpdateActions() {
    const int row = FocusedRow();
    // The upper bound matters because this also runs from currentItemChanged, which can arrive
    // while the list is being rebuilt and still has items beyond rows_.
    const bool focused = row >= 0 && row < int(rows_.size());
    QAction* state = Action("Action_State");
    state->setEnabled(focused && rows_[std::size_t(row)].addressValid);
    // The text names what the click will do: a disabled breakpoint (state 1) offers to allow it,
    // anything else offers to disable it.
    state->setText(focused && rows_[std::size_t(row)].state == 1 ? U("允许") : U("禁止"));
    Action("Action_Attrib")->setEnabled(focused);
    Action("Action_Remove")->setEnabled(focused);
    Action("Action_AllowAll")->setEnabled(!rows_.empty());
    Action("Action_DeAllowAll")->setEnabled(!rows_.empty());
    Action("Action_RemoveAll")->setEnabled(!rows_.empty());
}

void TFrm_BPManager::ToggleState() {
    const int row = FocusedRow();
    if (row < 0 || !p_) return;
    BreakPointRow& r = rows_[std::size_t(row)];
    if (!r.addressValid) return;
    // The last argument means disable, so an enabled row (state 0) passes true and a disabled one
    // false.
    SetRowState(driver_, p_, r, r.state == 0);
    RefreshRow(row);
    UpdateActions();
}

void TFrm_BPManager::SetAll(bool disable) {
    if (!p_) return;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Only rows that have a valid address and are in the opposite state are changed. When
        // disabling, that is state 0; rows with a negative state are skipped in both directions.
        if (rows_[i].addressValid && rows_[i].state == (disable ? 0 : 1)) {
            SetRowState(driver_, p_, rows_[i], disable);
            RefreshRow(int(i));
        }
    }
    UpdateActions();
}

void TFrm_BPManager::EditAttributes() {
    const int row = FocusedRow();
    if (row < 0 || !p_) return;
    TFrm_BP_Attrib attrib(this);
    attrib.SetGroups(rows_[std::size_t(row)].groups);
    // Any result other than OK leaves the row's groups as they were.
    if (attrib.ShowModal() != kiv::ui::mrOk) return;
    SetRowGroups(p_, rows_[std::size_t(row)], attrib.Groups());
    RefreshRow(row);
}

// The row comes straight from the clicked item and may be -1, so both ends are checked. group
// counts from 0 to 3, and a valid address is not required.
void TFrm_BPManager::ClickGroup(int row, int group) {
    if (row < 0 || row >= int(rows_.size()) || !p_) return;
    ToggleRowGroup(p_, rows_[std::size_t(row)], group);
    RefreshRow(row);
}

void TFrm_BPManager::RemoveFocused() {
    const int row = FocusedRow();
    if (row < 0 || !p_) return;
    // When the removal is refused, both the record and the item stay, so list and rows_ remain in
    // step.
    if (!RemoveRow(driver_, p_, rows_[std::size_t(row)])) return;
    // The record goes before the item: taking the item out can change the current item and so run
    // UpdateActions, which must not find a record that is already gone.
    rows_.erase(rows_.begin() + row);
    // takeTopLevelItem only detaches the item and hands it to the caller, so it has to be deleted
    // here.
    delete list_->takeTopLevelItem(row);
    // Another item may become current without being selected; selecting it shows which row the
    // next action will affect.
    if (QTreeWidgetItem* next = list_->currentItem()) next->setSelected(true);
    UpdateActions();
}

// Only a return of 1 from the clearing call empties the form; with any other value the rows stay
// listed. rows_ is emptied first, so signals from clearing the list find no records.
void TFrm_BPManager::RemoveAll() {
    if (!p_) return;
    // ClearBreakPoint tells the host that every breakpoint went.
    if (ClearBreakPoint(driver_, p_) != 1) return;
    rows_.clear();
    list_->clear();
    UpdateActions();
}

// Making the first row current also runs UpdateActions, so the buttons fit that row at once. An
// empty list still gets the focus.
void TFrm_BPManager::FormShow() {
    if (QTreeWidgetItem* first = list_->topLevelItem(0)) {
        list_->setCurrentItem(first);
        first->setSelected(true);
    }
    list_->setFocus();
}

} // namespace kiv::driver
