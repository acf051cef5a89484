/*
 * Puts the emulator settings, the port selection and the power-down notice on screen and carries
 * the user's choices to the driver. EmulatorSetting loads the configuration block and both memory
 * maps into tabbed controls; Apply gathers the controls into a SettingsChoice, has
 * EmulatorSettings write it, then shows what was read back. A map page keeps its MemoryMap beside
 * a list that is refilled from the map's rows. DriveSettings takes a port from its dialog and
 * restarts the driver on it, while detection borrows the session's own link objects. The
 * power-down window publishes its handle in the work buffer and deletes itself when asked to
 * close.
 */
#include "driver/dialogs/SettingsDialogs.h"

#include "abi/Messages.h"
#include "driver/DeviceLibrary.h"
#include "driver/HostBlock.h"
#include "driver/Tq38Driver.h"
#include "driver/dialogs/DialogControls.h"
#include "driver/dialogs/DialogHost.h"
#include "driver/dialogs/DialogRules.h"
#include "driver/dialogs/DriverDialogs.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TreeList.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"
#include "plugin-common/ModuleWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace kiv::driver {

using kiv::plugin::AddressField;
using kiv::plugin::THexEdit;

namespace {

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, const QString& text) {
    auto* m = new QPlainTextEdit(text, parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    return m;
}

QString HexCell(std::uint32_t v, int style) {
    return QStringLiteral(" ") + kiv::ui::FromGbk(kiv::plugin::IntToHexText(std::int32_t(v), style, 4));
}

// Falls back to style 0 without global data or general options, so rows can be drawn before a
// frame is attached.
int HexStyle(GLOBALDATA* p) {
    const _GeneralOption* o = p ? kiv::plugin::GetGeneralOption(p) : nullptr;
    return o ? o->HexDisplay : 0;
}

// The index is the clock number of SettingsChoice::clock. The radio button, its text and its memo
// share that index, so the entries of both arrays must stay in step.
const char* const kClockItems[5] = {"仿真器内部12MHz时钟", "仿真器内部24MHz时钟", "仿真器内部11.0592MHz时钟",
                                    "仿真器内部22.1184MHz时钟", "仿真器组件上的振荡器时钟或目标系统有源时钟"};
const char* const kClockMemos[5] = {
    "时钟选择0：仿真器内部12MHz时钟\n目标CPU由仿真器内部的12MHz振荡器驱动，与目标系统的晶体无关。",
    "时钟选择1：仿真器内部24MHz时钟\n目标CPU由仿真器内部的24MHz振荡器驱动，与目标系统的晶体无关。",
    "时钟选择2：仿真器内部11.0592Hz时钟\n适合需要标准串口波特率的程序。",
    "时钟选择3：仿真器内部22.1184MHz时钟\n适合需要标准串口波特率的高速程序。",
    "时钟选择4：仿真器组件上的振荡器时钟或目标系统有源时钟\n使用仿真头上的晶体，或由目标系统提供的有源时钟"
    "。"};
// Indexed by the mode number of SettingsChoice::mode, as are the memos below; reordering one array
// alone would describe the wrong mode.
const char* const kModelItems[4] = {
    "标准8xC51系列单片机,完全仿真P0/P2特性", "带有XRAM的8xC51系列单片机,P0/P2作为I/O",
    "带有XRAM的8xC51系列单片机,P0作为总线,/P2作为I/O", "带有XRAM的8xC51系列单片机,P0/P2作为总线"};
const char* const kModelMemos[4] = {
    "仿真模式0：标准8xC51系列单片机，完全仿真P0/P2口特性\n外部数据存储器由目标系统提供。",
    "仿真模式1：片内带有XRAM扩展的8xC51系列单片机，P0/P2作为I/O\n片内XRAM由仿真器提供。",
    "仿真模式2：片内带有XRAM扩展的8xC51系列单片机,P0作为总线，P2作为I/O\n片外数据存储器按页访问。",
    "仿真模式3：片内带有XRAM扩展的8xC51系列单片机,P0/P2作为总线\n片外数据存储器按64K访问。"};

// The four check pictures: unchecked and checked, plain and highlighted.
QPixmap CheckPicture(bool checked, bool highlighted) {
    // The transparent fill lets the row's own background show around the box, so the same picture
    // works on any row colour.
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter painter(&pm);
    painter.setPen(highlighted ? Qt::white : QColor(0x40, 0x40, 0x40));
    painter.setBrush(highlighted ? QColor(0x30, 0x60, 0xA0) : Qt::white);
    painter.drawRect(1, 1, 11, 11);
    if (checked) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(highlighted ? Qt::white : QColor(0x00, 0x80, 0x00), 2));
        painter.drawPolyline(QPolygon({QPoint(3, 7), QPoint(6, 10), QPoint(11, 3)}));
    }
    return pm;
}

// "仿真器最多只能把16段存储器映像到目标系统，本次映像未执行！"
constexpr const char* kTextTooManyRanges =
    "\xB7\xC2\xD5\xE6\xC6\xF7\xD7\xEE\xB6\xE0\xD6\xBB\xC4\xDC\xB0\xD1"
    "16"
    "\xB6\xCE\xB4\xE6\xB4\xA2\xC6\xF7\xD3\xB3\xCF\xF1\xB5\xBD\xC4\xBF\xB1\xEA\xCF\xB5\xCD\xB3"
    "\xA3\xAC\xB1\xBE\xB4\xCE\xD3\xB3\xCF\xF1\xCE\xB4\xD6\xB4\xD0\xD0\xA3\xA1";

// Column numbers of the CPU list. The order must match the AddColumn calls in NewCpuSheet and the
// cells that Load puts together, since both work by position. The kCheck cell holds "1" for the
// chosen CPU and "0" otherwise.
enum CpuColumn {
    kCheck,
    kSfr,
    kName,
    kCode,
    kChipRom,
    kData,
    kSpace,
    kDescChn,
    kDescEng,
    kXRam,
    kXData,
    kIData
};

} // namespace

// ---- add-range dialog

TFrm_Map::TFrm_Map(QWidget* owner, HWND host)
    : TFrm_Base_0(owner, host), startField_(new QLineEdit(this), new THexEdit(this)),
      endField_(new QLineEdit(this), new THexEdit(this)) {
    setObjectName(QStringLiteral("Frm_Map"));
    setWindowTitle(U("添加Map"));
    startField_.text()->setObjectName(QStringLiteral("Txt_StartAddr1"));
    startField_.hex()->setObjectName(QStringLiteral("Txt_StartAddr0"));
    endField_.text()->setObjectName(QStringLiteral("Txt_EndAddr1"));
    endField_.hex()->setObjectName(QStringLiteral("Txt_EndAddr0"));
    QLineEdit* upper = startField_.text();
    // textEdited is emitted for typing but not for setText, so the handler does not call itself.
    // setText moves the cursor to the end, hence the saved position; without it, typing in the
    // middle of an address would jump.
    connect(upper, &QLineEdit::textEdited, upper, [upper](const QString& t) {
        const int at = upper->cursorPosition();
        upper->setText(t.toUpper());
        upper->setCursorPosition(at);
    });
    Img_PC()->move(12, 14);
    Img_Calc()->move(12, 14);
    // Both editors of a field get the same rectangle, so a change of input mode swaps them in
    // place.
    auto place = [](AddressField& f, int y) {
        f.text()->setGeometry(64, y, 200, 24);
        f.hex()->setGeometry(64, y, 200, 24);
        f.hex()->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    auto label = [this](const char* text, AddressField& f, int y) {
        auto* l = new QLabel(U(text), this);
        l->setBuddy(f.text());
        l->setGeometry(64, y, 120, 18);
    };
    label("起始地址", startField_, 12);
    place(startField_, 32);
    label("结束地址", endField_, 62);
    place(endField_, 82);
    auto* group = new QGroupBox(U(" 映像到 "), this);
    group->setObjectName(QStringLiteral("GBox_Target"));
    group->setGeometry(12, 116, 340, 70);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 1, 6, 2);
    layout->setSpacing(1);
    targets_[0] = new QRadioButton(U("程序代码映像到仿真器内部存储器"), group);
    targets_[1] = new QRadioButton(U("程序代码映像到目标系统存储器"), group);
    layout->addWidget(targets_[0]);
    layout->addWidget(targets_[1]);
    targets_[0]->setChecked(true);
    GBox_B()->setGeometry(12, 192, 340, 72);
    auto* ok = MakeButton(this, "Cmd_OK", "确定(&O)");
    auto* cancel = MakeButton(this, "Cmd_Cancel", "取消(&C)");
    ok->setGeometry(276, 12, 84, 26);
    cancel->setGeometry(276, 44, 84, 26);
    SetDefaultButton(ok);
    SetCancelButton(cancel);
    SetButtonResult(cancel, kiv::ui::mrCancel);
    // OK has no fixed result as Cancel does: the dialog closes only once CheckOk has accepted both
    // fields and stored the range. Otherwise it stays open for correction.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (CheckOk()) setModalResult(kiv::ui::mrOk);
    });
    setFixedSize(372, 276);
}

// Call this before showing the dialog. It limits both fields to FFFFH, fills in the proposed range
// and sets the destination back to emulator memory, whatever memory the proposed range belongs to
// now.
void TFrm_Map::Prepare(int valueModel, int inputModel, int hexDisplay, std::uint32_t start,
                       std::uint32_t end) {
    startField_.SetMaxValue(0xFFFF);
    endField_.SetMaxValue(0xFFFF);
    startField_.SetValue(start, valueModel, hexDisplay);
    endField_.SetValue(end, valueModel, hexDisplay);
    targets_[0]->setChecked(true);
    Set_InputModel(inputModel);
}

// Switches both fields to the editor of the current input mode. Focus moves only while the window
// is visible, and after the switch, so that it lands on the editor now in use.
void TFrm_Map::DoInputModelChange() {
    startField_.ShowMode(_InputModel());
    endField_.ShowMode(_InputModel());
    if (isVisible()) FocusFirstField();
    TFrm_Base_0::DoInputModelChange();
}

QWidget* TFrm_Map::FirstField() const {
    return startField_.Shown(_InputModel());
}

// Returns the number MemoryMap::Mark expects: 0 for the emulator's memory, 1 for the target
// system.
int TFrm_Map::Target() const {
    return targets_[1]->isChecked() ? 1 : 0;
}

// Any input model other than 1 is treated as 0, and the same mode is used for checking and for
// reading, so the values come from the editors that were checked. start_ and end_ are written only
// after the check has passed; a refused entry leaves them alone.
bool TFrm_Map::CheckOk() {
    const int mode = _InputModel() == 1 ? 1 : 0;
    if (AddressField::CheckFields({&startField_, &endField_}, mode) >= 0) return false;
    std::uint32_t a = 0, b = 0;
    startField_.GetValue(mode, a);
    endField_.GetValue(mode, b);
    OrderRange(a, b, 0xFFFF, start_, end_);
    return true;
}

// ---- map frames

TFrame_MapView::TFrame_MapView(const QString& name, QWidget* parent) : QFrame(parent) {
    setObjectName(name);
    list_ = new kiv::ui::TreeList(this);
    list_->setObjectName(QStringLiteral("TView_Map"));
    list_->setRootIsDecorated(false);
    list_->SetSearchColumn(-1);
    list_->AddColumn(QStringLiteral("Column_Start"), U(" 起始地址"), 90);
    list_->AddColumn(QStringLiteral("Column_End"), U(" 结束地址"), 90);
    list_->AddColumn(QStringLiteral("Column_Length"), U(" 长度"), 90);
    list_->AddColumn(QStringLiteral("Column_Target"), U(" 目标存储器 "), 160);
    // Returning false leaves a cell to the list's normal drawing. A map that cannot be edited, or
    // one set to be grey throughout, is drawn here in grey on white, which also covers the
    // selection highlight.
    list_->SetCellPainter(
        [this](QPainter* painter, const QStyleOptionViewItem& option, QTreeWidgetItem* node, int column) {
            if (canMap_ && !alwaysGrey_) return false;
            painter->fillRect(option.rect, Qt::white);
            painter->setPen(QColor(0x80, 0x80, 0x80));
            painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              node->text(column));
            return true;
        });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { emit selectionMoved(); });
    ShowRows();
}

// The flag affects the drawing only, so a repaint is enough and the rows stay. Enabling the
// buttons is the job of the form that holds the frame.
void TFrame_MapView::Set_CanMap(bool can) {
    canMap_ = can;
    list_->viewport()->update();
}

// Refills the list from the map and selects the same row number again if it still exists. The
// number may then stand for another range: flipping the middle one of three rows can merge them
// all into one, and row 1 is gone. The closing signal lets listeners look again once the list is
// complete.
void TFrame_MapView::ShowRows() {
    const int keep = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    list_->clear();
    const int style = HexStyle(p_);
    for (const MapRow& r : map_.rows())
        list_->AddNode({HexCell(r.start, style), HexCell(r.end, style), HexCell(r.length, style),
                        r.target ? U(" 目标系统存储器") : U(" 仿真器内部存储器")});
    if (keep >= 0 && keep < list_->topLevelItemCount()) list_->setCurrentItem(list_->topLevelItem(keep));
    emit selectionMoved();
}

// Gives 1 for a target row, 0 for an emulator row and -1 when no usable row has the focus. The row
// is checked against the map because the map is rebuilt before the list, so for a moment the list
// can hold more rows than the map.
int TFrame_MapView::_Target() const {
    QTreeWidgetItem* node = list_->currentItem();
    if (!node) return -1;
    const int row = list_->indexOfTopLevelItem(node);
    if (row < 0 || row >= int(map_.rows().size())) return -1;
    return map_.rows()[std::size_t(row)].target ? 1 : 0;
}

// The list is refilled only after a successful read; after a failure the old rows stay on screen.
// Without attached global data nothing is requested.
bool TFrame_MapView::Read(Tq38Driver& driver) {
    if (!p_ || !map_.Read(driver, p_)) return false;
    ShowRows();
    return true;
}

// Passes on the map's result: 1 unchanged, 2 written, 0 failed. A frame without global data also
// reports 0.
int TFrame_MapView::Write(Tq38Driver& driver) {
    return p_ ? map_.Write(driver, p_) : 0;
}

// A refused mark has changed nothing in the map, so the user gets the message and the list is not
// refilled. Callers rely on the result to tell a real change from a refusal.
bool TFrame_MapView::Mark(int target, std::uint32_t first, std::uint32_t length) {
    if (!map_.Mark(target, first, length)) {
        kiv::plugin::ShowInformation(kTextTooManyRanges, p_ ? HostMainWindow(p_) : 0);
        return false;
    }
    ShowRows();
    return true;
}

void TFrame_MapView::Reset(int target) {
    Mark(target, 0, 0x10000);
}

// Goes through the frame's own Mark rather than the map's Toggle, so that a refusal is reported
// and the list is refilled.
void TFrame_MapView::Toggle() {
    QTreeWidgetItem* node = list_->currentItem();
    if (!node || _Target() < 0) return;
    // The row is copied because marking rebuilds the row vector, which would leave a reference
    // into it dangling.
    const MapRow r = map_.rows()[std::size_t(list_->indexOfTopLevelItem(node))];
    Mark(r.target ? 0 : 1, r.start, r.length);
}

// Proposes the range of the focused row, or 0 to FFFFH without one. Returns false both when the
// dialog is cancelled and when the map refuses the range, so the caller enables Apply only for a
// mark that went through.
bool TFrame_MapView::Add() {
    const _GeneralOption* o = p_ ? kiv::plugin::GetGeneralOption(p_) : nullptr;
    std::uint32_t start = 0, end = 0xFFFF;
    if (QTreeWidgetItem* node = list_->currentItem()) {
        const int row = list_->indexOfTopLevelItem(node);
        if (row >= 0 && row < int(map_.rows().size())) {
            start = map_.rows()[std::size_t(row)].start;
            end = map_.rows()[std::size_t(row)].end;
        }
    }
    auto form = std::make_unique<TFrm_Map>(this, p_ ? HostMainWindow(p_) : 0);
    form->Prepare(o ? o->ValueModel : 0, o ? o->InputModel : 0, o ? o->HexDisplay : 0, start, end);
    if (form->ShowModal() != kiv::ui::mrOk) return false;
    return Mark(form->Target(), form->Start(), form->Length());
}

// ---- emulator settings

TFrm_EmulatorSet::TFrm_EmulatorSet(Tq38Driver& driver, QWidget* owner) : Form(owner), driver_(driver) {
    setObjectName(QStringLiteral("Frm_EmulatorSet"));
    setWindowTitle(U("仿真器设置"));
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("MainPage"));
    pages_->addTab(NewCpuSheet(), U(" 仿真CPU "));
    pages_->addTab(NewClockSheet(), U(" 时钟选择 "));
    pages_->addTab(NewModeSheet(), U(" 仿真模式 "));
    QWidget* options = NewOptionsSheet();
    // These starting values stay visible if the block cannot be read. setChecked does not emit
    // clicked, so setting them does not run the handlers that enable Apply.
    volt_[1]->setChecked(true);
    clock_[0]->setChecked(true);
    model_[0]->setChecked(true);
    // All five memos have been added to the clock page by now; this hides four of them.
    ShowClockMemo(0);
    pages_->addTab(options, U(" 仿真器选项 "));
    AddMapSheets();

    QLayout* buttons = NewButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    // Needs cpus_, action3_ and cpuDesc_, which NewCpuSheet has created.
    ConnectCpuList();
    // The editing controls start disabled until Load knows the CPU list and whether the code map
    // may be edited. Disabling action3_ also disables the Select button, which follows the action.
    action3_->setEnabled(false);
    action1_->setEnabled(false);
    codeEmulator_->setEnabled(false);
    newCode_->setEnabled(false);
    dataEmulator_->setEnabled(false);
    newData_->setEnabled(false);
    apply_->setEnabled(false);
    resize(640, 460);
}

// The CPU list, its Select button and the chosen CPU's description.
QWidget* TFrm_EmulatorSet::NewCpuSheet() {
    auto* cpuSheet = new QWidget;
    cpuSheet->setObjectName(QStringLiteral("Sheet_BaseInfo"));
    cpus_ = new kiv::ui::TreeList(cpuSheet);
    cpus_->setObjectName(QStringLiteral("TView_CpuList"));
    cpus_->setRootIsDecorated(false);
    cpus_->SetSearchColumn(-1);
    // The columns must be added in the order of CpuColumn, because Load fills the cells by
    // position.
    cpus_->AddColumn(QStringLiteral("Column_Check"), QString(), 26);
    cpus_->AddColumn(QStringLiteral("Column_SFR"), QString(), 60, false);
    cpus_->AddColumn(QStringLiteral("Column_Name"), U("仿真CPU"), 110);
    cpus_->AddColumn(QStringLiteral("Column_Code"), QString(), 60, false);
    cpus_->AddColumn(QStringLiteral("Column_ChipRom"), U("程序空间(片内) "), 120);
    cpus_->AddColumn(QStringLiteral("Column_Data"), U("数据空间(IData/XRAM)"), 150);
    cpus_->AddColumn(QStringLiteral("Column_Space"), QString(), 40);
    cpus_->AddColumn(QStringLiteral("Column_Desc_Chn"), U("中文描述"), 60, false);
    cpus_->AddColumn(QStringLiteral("Column_Desc_Eng"), U("英文描述"), 60, false);
    cpus_->AddColumn(QStringLiteral("Column_XRAM"), U("XRam"), 60, false);
    cpus_->AddColumn(QStringLiteral("Column_XData"), U("XData"), 60, false);
    cpus_->AddColumn(QStringLiteral("Column_IData"), U("IData"), 60, false);
    cpus_->headerItem()->setIcon(kCheck, QIcon(CheckPicture(false, false)));
    // Only the check column is painted here. Its text, "1" or "0", is the stored state and is
    // replaced on screen by a picture; the other columns return false and are drawn as usual.
    cpus_->SetCellPainter(
        [this](QPainter* painter, const QStyleOptionViewItem& option, QTreeWidgetItem* node, int column) {
            if (column != kCheck) return false;
            const bool selected = option.state & QStyle::State_Selected;
            painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
            const QPixmap pm = CheckPicture(node->text(kCheck) == QLatin1String("1"), selected);
            // QRect::center rounds down, which the added pixel makes up for. In a cell 26 pixels
            // wide starting at 0 the centre is 12, so the 14-pixel picture starts at 12 - 7 + 1 =
            // 6 and leaves 6 pixels on either side.
            painter->drawPixmap(option.rect.center() - QPoint(pm.width() / 2, pm.height() / 2) + QPoint(1, 1),
                                pm);
            return true;
        });
    action3_ = new QAction(U("选择(&S)"), this);
    action3_->setObjectName(QStringLiteral("Action_3"));
    auto* select = MakeButton(cpuSheet, "Check_Select", "选择(&S)");
    connect(select, &QPushButton::clicked, action3_, &QAction::trigger);
    // The button copies its state from the action, so code elsewhere enables or disables the
    // action alone.
    connect(action3_, &QAction::changed, select,
            [this, select] { select->setEnabled(action3_->isEnabled()); });
    cpuDesc_ = MakeMemo(cpuSheet, "Txt_CpuDesc", QString());
    auto* cpuLayout = new QVBoxLayout(cpuSheet);
    cpuLayout->addWidget(cpus_, 3);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(U("描述"), cpuSheet));
    row->addStretch();
    row->addWidget(select);
    cpuLayout->addLayout(row);
    cpuLayout->addWidget(cpuDesc_, 1);
    return cpuSheet;
}

// The clock choices, each with its note.
QWidget* TFrm_EmulatorSet::NewClockSheet() {
    auto* clockSheet = new QWidget;
    clockSheet->setObjectName(QStringLiteral("Sheet_Clock"));
    auto* clockGroup = new QGroupBox(U(" 时钟选择 "), clockSheet);
    clockGroup->setObjectName(QStringLiteral("GBox_Clock"));
    auto* clockItems = new QVBoxLayout(clockGroup);
    auto* clockLayout = new QVBoxLayout(clockSheet);
    clockLayout->addWidget(clockGroup);
    // One button and one memo per clock. The buttons share a group box as parent, which makes them
    // exclusive among themselves and independent of the mode and voltage buttons.
    for (int i = 0; i < 5; ++i) {
        clock_[i] = new QRadioButton(U(kClockItems[i]), clockGroup);
        clockItems->addWidget(clock_[i]);
        clockMemo_[i] = MakeMemo(clockSheet, QStringLiteral("Txt_Clock_%1").arg(i).toLatin1().constData(),
                                 U(kClockMemos[i]));
        clockLayout->addWidget(clockMemo_[i]);
        // clicked comes from the user, not from setChecked, so ShowBlock has to switch the memo
        // itself when it selects a clock.
        connect(clock_[i], &QRadioButton::clicked, this, [this, i] {
            ShowClockMemo(i);
            Changed();
        });
    }
    return clockSheet;
}

// The emulation modes and the chosen one's note.
QWidget* TFrm_EmulatorSet::NewModeSheet() {
    auto* modeSheet = new QWidget;
    modeSheet->setObjectName(QStringLiteral("Sheet_EmulModel"));
    auto* modeGroup = new QGroupBox(U(" 仿真模式  "), modeSheet);
    modeGroup->setObjectName(QStringLiteral("GBox_Model"));
    auto* modeItems = new QVBoxLayout(modeGroup);
    // Unlike the clock page, this page has a single memo whose text is replaced. It starts with
    // mode 0, the mode the constructor selects.
    targetDesc_ = MakeMemo(modeSheet, "Txt_TargetDesc", U(kModelMemos[0]));
    for (int i = 0; i < 4; ++i) {
        model_[i] = new QRadioButton(U(kModelItems[i]), modeGroup);
        modeItems->addWidget(model_[i]);
        connect(model_[i], &QRadioButton::clicked, this, [this, i] {
            targetDesc_->setPlainText(U(kModelMemos[i]));
            Changed();
        });
    }
    auto* modeLayout = new QVBoxLayout(modeSheet);
    modeLayout->addWidget(modeGroup);
    modeLayout->addWidget(targetDesc_);
    return modeSheet;
}

// Reset, voltage and output options.
QWidget* TFrm_EmulatorSet::NewOptionsSheet() {
    auto* otherSheet = new QWidget;
    otherSheet->setObjectName(QStringLiteral("Sheet_Other"));
    auto* resetGroup = new QGroupBox(U(" 复位 "), otherSheet);
    auto* resetLayout = new QVBoxLayout(resetGroup);
    // The index into reset_ carries meaning: 0 is respondReset, 1 runAfterReset and 2, created
    // further down in the output group, aleInMonitor. ShowBlock and Choice use the same numbers.
    reset_[0] = new QCheckBox(U("响应目标系统复位信号"), resetGroup);
    reset_[1] = new QCheckBox(U("响应复位后，CPU继续运行"), resetGroup);
    resetLayout->addWidget(reset_[0]);
    resetLayout->addWidget(reset_[1]);
    auto* voltGroup = new QGroupBox(U(" CPU工作电压 "), otherSheet);
    voltGroup->setObjectName(QStringLiteral("GBox_A"));
    auto* voltLayout = new QHBoxLayout(voltGroup);
    volt_[0] = new QRadioButton(QStringLiteral("3.3V"), voltGroup);
    volt_[1] = new QRadioButton(QStringLiteral("5V"), voltGroup);
    voltLayout->addWidget(volt_[0]);
    voltLayout->addWidget(volt_[1]);
    auto* outGroup = new QGroupBox(U(" 输出 "), otherSheet);
    auto* outLayout = new QVBoxLayout(outGroup);
    reset_[2] = new QCheckBox(U("监控状态下，输出ALE信号"), outGroup);
    outLayout->addWidget(reset_[2]);
    for (int i = 0; i < 3; ++i)
        reset_[i]->setObjectName(QStringLiteral("Chk_Reset_%1").arg(i));
    auto* otherLayout = new QVBoxLayout(otherSheet);
    otherLayout->addWidget(resetGroup);
    otherLayout->addWidget(voltGroup);
    otherLayout->addWidget(outGroup);
    otherLayout->addStretch();
    // The casts give the braced list one element type, which the loop needs because check boxes
    // and radio buttons are different classes.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(reset_[0]), static_cast<QAbstractButton*>(reset_[1]),
          static_cast<QAbstractButton*>(reset_[2]), static_cast<QAbstractButton*>(volt_[0]),
          static_cast<QAbstractButton*>(volt_[1])})
        connect(b, &QAbstractButton::clicked, this, [this] {
            // Running on after a reset has meaning only if the target's reset is obeyed, so the
            // second box follows the first. Disabling it does not clear its check mark, and Choice
            // still reports that mark.
            reset_[1]->setEnabled(reset_[0]->isChecked());
            Changed();
        });
    return otherSheet;
}

// The code and data memory maps, each with its flip and add buttons.
void TFrm_EmulatorSet::AddMapSheets() {
    // The frame and button parameters are references to pointers, so each call stores the new
    // widgets in the form's members. Those members must be set before the connections below use
    // them.
    auto makeMapSheet = [this](const char* sheetName, const char* title, TFrame_MapView*& frame,
                               const char* frameName, QPushButton*& flip, const char* flipName,
                               QPushButton*& add, const char* addName) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(sheetName));
        frame = new TFrame_MapView(QString::fromLatin1(frameName), sheet);
        flip = MakeButton(sheet, flipName, "存储器映像到目标系统");
        add = MakeButton(sheet, addName, "添加映像");
        auto* l = new QVBoxLayout(sheet);
        l->addWidget(frame);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(flip);
        buttons->addWidget(add);
        l->addLayout(buttons);
        pages_->addTab(sheet, U(title));
    };
    makeMapSheet("Sheet_CodeMap", " 程序存储器映像 ", codeMap_, "FFrame_CodeMap", codeEmulator_,
                 "Cmd_Code_Emulator", newCode_, "Cmd_NewCode");
    makeMapSheet("Sheet_DataMap", " 数据存储器映像 ", dataMap_, "FFrame_DataMap", dataEmulator_,
                 "Cmd_Data_Emulator", newData_, "Cmd_NewData");
    // Keeps the data map grey regardless of its CanMap setting, to show it as read-only.
    dataMap_->SetAlwaysGrey(true);
    action1_ = new QAction(U("存储器映像到目标系统"), this);
    action1_->setObjectName(QStringLiteral("Action_1"));
    connect(codeEmulator_, &QPushButton::clicked, action1_, &QAction::trigger);
    // The button takes both text and enabled state from the action. UpdateMapActions therefore
    // touches only the action, and the label on the button follows the selected row.
    connect(action1_, &QAction::changed, codeEmulator_, [this] {
        codeEmulator_->setText(action1_->text());
        codeEmulator_->setEnabled(action1_->isEnabled());
    });
    connect(action1_, &QAction::triggered, this, [this] {
        codeMap_->Toggle();
        Changed();
    });
    // Cancelling the dialog or a refused range returns false and leaves Apply as it was.
    connect(newCode_, &QPushButton::clicked, this, [this] {
        if (codeMap_->Add()) Changed();
    });
    connect(newData_, &QPushButton::clicked, this, [this] {
        if (dataMap_->Add()) Changed();
    });
    connect(dataEmulator_, &QPushButton::clicked, this, [this] {
        dataMap_->Toggle();
        Changed();
    });
    // The flip action depends on which code row has the focus, and refilling the list can change
    // that too; ShowRows therefore sends this signal as well.
    connect(codeMap_, &TFrame_MapView::selectionMoved, this, [this] { UpdateMapActions(); });
}

// Creates apply_, which the constructor disables afterwards, and returns the row of buttons for
// the caller to place in its layout.
QLayout* TFrm_EmulatorSet::NewButtons() {
    auto* ok = MakeButton(this, "Cmd_OK", "确定(&O)");
    auto* cancel = MakeButton(this, "Cmd_Cancel", "取消(&C)");
    apply_ = MakeButton(this, "Cmd_Apply", "应用(&A)");
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    bottom->addWidget(apply_);
    SetDefaultButton(ok);
    SetCancelButton(cancel);
    SetButtonResult(cancel, kiv::ui::mrCancel);
    // OK applies first and closes only on success. If a write or one of the reads afterwards
    // fails, the dialog stays open with the settings as last read.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Apply()) setModalResult(kiv::ui::mrOk);
    });
    // After a successful apply the button goes grey until Changed enables it again; after a
    // failure it stays available for another try.
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (Apply()) apply_->setEnabled(false);
    });
    return bottom;
}

// The Select button, a double click and a click in the check column all end in action3_, so
// choosing a CPU has one path: the focused row's key goes to ChooseCpu, then Apply is enabled.
void TFrm_EmulatorSet::ConnectCpuList() {
    connect(action3_, &QAction::triggered, this, [this] {
        const int row = FocusedCpu();
        if (row < 0) return;
        ChooseCpu(cpuRecords_[std::size_t(row)].key);
        Changed();
    });
    // Runs for every move of the focus, including the loss of a current row, when it disables the
    // action and empties the description. Focusing a row only describes the CPU; the check mark
    // moves through ChooseCpu.
    connect(cpus_, &QTreeWidget::currentItemChanged, this, [this] {
        const int row = FocusedCpu();
        action3_->setEnabled(row >= 0);
        const _SystemState* s = p_ ? kiv::plugin::GetSystemState(p_) : nullptr;
        // Description 0 is the Chinese text and 1 the English one, so any nonzero language number
        // selects English.
        const int language = s && s->nLanguage ? 1 : 0;
        cpuDesc_->setPlainText(
            row >= 0 ? kiv::ui::FromGbk(cpuRecords_[std::size_t(row)].description[language]) : QString());
    });
    connect(cpus_, &QTreeWidget::itemDoubleClicked, action3_, [this] { action3_->trigger(); });
    connect(cpus_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int column) {
        if (column == kCheck) action3_->trigger();
    });
}

// A row number serves as index into both the list and cpuRecords_, which works because Load adds
// one row per record in the same order. Sorting the list alone would break this. The result is -1
// without a row or when the row has no record.
int TFrm_EmulatorSet::FocusedCpu() const {
    QTreeWidgetItem* node = cpus_->currentItem();
    const int row = node ? cpus_->indexOfTopLevelItem(node) : -1;
    return row >= 0 && row < int(cpuRecords_.size()) ? row : -1;
}

// Marks the settings as edited by enabling Apply. loading_ holds this back while ShowBlock fills
// the controls, since values from the emulator are not edits.
void TFrm_EmulatorSet::Changed() {
    if (!loading_) apply_->setEnabled(true);
}

void TFrm_EmulatorSet::ShowClockMemo(int clock) {
    for (int i = 0; i < 5; ++i)
        clockMemo_[i]->setVisible(i == clock);
}

// The label names where the row would go: an emulator row offers the target system, anything else
// offers the emulator. With no row the result is -1 and the action is disabled, so its label does
// not matter then.
void TFrm_EmulatorSet::UpdateMapActions() {
    const int target = codeMap_->_Target();
    action1_->setEnabled(target >= 0 && codeMapEditable_);
    action1_->setText(target == 0 ? U("存储器映象到目标系统") : U("存储器映象到仿真器"));
}

// Moves the check mark to the CPU with this key and prepares the code map for it. An unchanged key
// returns at once, which saves the user's mapping from being reset; a caller that wants the full
// run clears currentKey_ first. A key without a matching record unchecks every row but leaves
// focus and map alone.
void TFrm_EmulatorSet::ChooseCpu(const std::string& key) {
    if (key == currentKey_) return;
    for (int i = 0; i < cpus_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = cpus_->topLevelItem(i);
        const bool match = i < int(cpuRecords_.size()) && cpuRecords_[std::size_t(i)].key == key;
        node->setText(kCheck, match ? QStringLiteral("1") : QStringLiteral("0"));
        if (match) {
            cpus_->setCurrentItem(node);
            node->setSelected(true);
            // The ROM size is set before the reset because the ranges belonged to the previous CPU
            // and later marks must respect the new size. The lower limit of 0 matters: -1
            // converted to unsigned would be huge and would keep the whole 64 KB in the emulator.
            codeMap_->Set_ChipRom(std::uint32_t(std::max(0, cpuRecords_[std::size_t(i)].chipRom)));
            codeMap_->Reset(0);
        }
    }
    currentKey_ = key;
    cpus_->viewport()->update();
}

// Sets the controls from the block last read. setChecked does not emit clicked, so what the click
// handlers would do is repeated here: enabling the second reset box, showing the clock memo and
// setting the mode text. It can reset the code map through ChooseCpu, so the maps must be read
// after it.
void TFrm_EmulatorSet::ShowBlock() {
    const SettingsChoice c = settings_.ChoiceFromBlock();
    loading_ = true;
    ChooseCpu(settings_.CpuKey());
    reset_[0]->setChecked(c.respondReset);
    reset_[1]->setChecked(c.runAfterReset);
    reset_[2]->setChecked(c.aleInMonitor);
    reset_[1]->setEnabled(c.respondReset);
    clock_[c.clock]->setChecked(true);
    ShowClockMemo(c.clock);
    model_[c.mode]->setChecked(true);
    targetDesc_->setPlainText(U(kModelMemos[c.mode]));
    volt_[c.fiveVolt ? 1 : 0]->setChecked(true);
    loading_ = false;
}

// Attaches the form to the global data and fills every page. The result is true only if the block
// and both maps were read; after a failed block read the maps are not requested and the controls
// keep their starting values.
bool TFrm_EmulatorSet::Load(GLOBALDATA* p) {
    p_ = p;
    const DriverWorkBuffer* work = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
    const _SystemState* s = kiv::plugin::GetSystemState(p);
    if (!work || !s) return false;
    // Bit 0 of the hardware configuration decides whether the code map may be edited. It controls
    // the grey drawing, the map buttons and whether Apply hands the map over for writing.
    codeMapEditable_ = work->hardwareConfig & 1;
    codeMap_->Attach(p);
    codeMap_->Set_BaseAddr(0);
    codeMap_->Set_CanMap(codeMapEditable_);
    dataMap_->Attach(p);
    // The data table follows the 64-byte program table in the configuration space. On-chip ROM
    // concerns program memory, so its size is 0 here.
    dataMap_->Set_BaseAddr(64);
    dataMap_->Set_ChipRom(0);
    dataMap_->Set_CanMap(false);

    DeviceLibrary library;
    // The records go first: FocusedCpu then answers -1 for any signal the list sends while it is
    // being cleared.
    cpuRecords_.clear();
    cpus_->clear();
    // Without a usable library the list stays empty and loading goes on. No CPU can then be
    // chosen, and the block keeps its CPU bytes when applied. strnlen covers a device name that
    // fills all 64 bytes without a terminator.
    if (DeviceLibrary::Load(DeviceLibrary::FindIn(driver_.libraryFolder()), library) ==
        DeviceLibrary::LoadResult::Ok)
        cpuRecords_ = library.CpuRecords(std::string_view(s->szDeviceName, strnlen(s->szDeviceName, 64)));
    for (const LibraryCpu& c : cpuRecords_) {
        QStringList cells;
        // The cells follow CpuColumn, so the CPU column shows the record's key. Sizes in KB use
        // whole-number division: 65536 and 8192 bytes appear as "64KB/8KB", and 512 bytes would
        // appear as 0KB.
        cells << QStringLiteral("0") << kiv::ui::FromGbk(c.name) << kiv::ui::FromGbk(c.key)
              << QString::number(c.code) << QString::asprintf("%dKB/%dKB", c.code / 1024, c.chipRom / 1024)
              << QString::asprintf("%dKB/%dB/%dB", c.xdata / 1024, c.idata, c.xram) << QString()
              << kiv::ui::FromGbk(c.description[0]) << kiv::ui::FromGbk(c.description[1])
              << QString::number(c.xram) << QString::number(c.xdata) << QString::number(c.idata);
        cpus_->AddNode(cells);
    }
    // The rows were just rebuilt with all marks "0", so the remembered key must go; otherwise
    // ChooseCpu could return early and leave the CPU unchecked.
    currentKey_.clear();
    bool ok = settings_.Read(driver_, p);
    // ShowBlock comes before the map reads because choosing the CPU resets the code map; in the
    // other order the ranges just read would be lost.
    if (ok) ShowBlock();
    bool codeRead = ok && codeMap_->Read(driver_);
    bool dataRead = ok && dataMap_->Read(driver_);
    newCode_->setEnabled(codeMapEditable_);
    UpdateMapActions();
    // The data map is shown, never edited.
    newData_->setEnabled(false);
    dataEmulator_->setEnabled(false);
    // Comes last, since what is on screen now matches what was loaded.
    apply_->setEnabled(false);
    return ok && codeRead && dataRead;
}

// Collects the controls into the form EmulatorSettings::BlockFor works from. The CPU is the
// focused row, not the one with the check mark, and stays empty when no row has the focus. The
// radio button positions are the clock and mode numbers.
SettingsChoice TFrm_EmulatorSet::Choice() const {
    SettingsChoice c;
    const int row = FocusedCpu();
    if (row >= 0) c.cpu = cpuRecords_[std::size_t(row)];
    for (int i = 0; i < 5; ++i)
        if (clock_[i]->isChecked()) c.clock = i;
    for (int i = 0; i < 4; ++i)
        if (model_[i]->isChecked()) c.mode = i;
    c.respondReset = reset_[0]->isChecked();
    c.runAfterReset = reset_[1]->isChecked();
    c.aleInMonitor = reset_[2]->isChecked();
    c.fiveVolt = volt_[1]->isChecked();
    return c;
}

bool TFrm_EmulatorSet::Apply() {
    if (!p_) return false;
    // A null map tells Apply to leave the program map alone when the hardware does not allow
    // editing it.
    bool ok = settings_.Apply(driver_, p_, Choice(), codeMapEditable_ ? &codeMap_->map() : nullptr);
    if (settings_.haveBlock()) {
        // Show what the emulator holds now.
        currentKey_.clear();
        // Shown even when a write failed, so the controls reflect the block last read rather than
        // the attempt. The cleared key makes ChooseCpu run in full and reset the code map; the
        // reads that follow bring the emulator's ranges back. A failed map read turns the result
        // to false.
        ShowBlock();
        const bool code = codeMap_->Read(driver_);
        const bool data = dataMap_->Read(driver_);
        ok = ok && code && data;
    }
    return ok;
}

// ---- port settings

TFrm_Drive_Config::TFrm_Drive_Config(Tq38Driver& driver, GLOBALDATA* p, QWidget* owner, HWND host)
    : TFrm_Base_1(owner, host), driver_(driver), p_(p) {
    setObjectName(QStringLiteral("Frm_Drive_Config"));
    setWindowTitle(U("设备驱动设置"));
    auto* group = new QGroupBox(U(" 端口选择 "), this);
    group->setObjectName(QStringLiteral("GBox_Port"));
    auto* inner = new QVBoxLayout(group);
    const char* texts[4] = {"通用串行总线(USB)", "打印口1(LPT1)", "打印口2(LPT2)", "打印口3(LPT3)"};
    // Item 0 is USB and items 1 to 3 are the printer ports. SetItem, detection and DriveSettings
    // depend on this numbering.
    for (int i = 0; i < 4; ++i) {
        items_[i] = new QRadioButton(U(texts[i]), group);
        inner->addWidget(items_[i]);
    }
    items_[0]->setChecked(true);
    auto* ok = MakeButton(this, "Cmd_OK", "确定(&O)");
    auto* close = MakeButton(this, "Cmd_Close", "取消(&C)");
    auto* detect = MakeButton(this, "Cmd_Detect", "侦测(&D)");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(close);
    buttons->addWidget(detect);
    buttons->addStretch();
    layout->addLayout(buttons);
    SetDefaultButton(ok);
    SetCancelButton(close);
    // OK needs no check here: the dialog changes no settings itself, and DriveSettings reads Item
    // after it closes.
    SetButtonResult(ok, kiv::ui::mrOk);
    SetButtonResult(close, kiv::ui::mrCancel);
    connect(detect, &QPushButton::clicked, this, [this] { Detect(); });
}

// Numbers outside the list are limited to its ends: -1 selects USB and 7 selects LPT3.
void TFrm_Drive_Config::SetItem(int item) {
    items_[std::clamp(item, 0, 3)]->setChecked(true);
}

int TFrm_Drive_Config::Item() const {
    for (int i = 0; i < 4; ++i)
        if (items_[i]->isChecked()) return i;
    return 0;
}

// Tells whether the session is already working over this kind of interface, nonzero for USB and 0
// for parallel. It goes by the session's state and the open port and sends no status query, so a
// working link need not be closed for a probe.
bool TFrm_Drive_Config::LiveLinkAnswers(int interface) const {
    const _SystemState* s = kiv::plugin::GetSystemState(p_);
    const auto* w = reinterpret_cast<const DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p_));
    if (!s || !w || (w->port.interface != 0) != (interface != 0) || Tq38Driver::IsOffline(*s)) return false;
    EmulatorLink& link = driver_.link();
    return interface != 0 ? link.serial().IsOpen() : link.parallel().IsOpen();
}

// Detection probes ports with the session's link objects. A live link that
// answers is the answer; any other live link is closed only for the probe
// and reopened on its own port after it, so Cancel leaves the session as it was.
bool TFrm_Drive_Config::DetectUsb() {
    if (LiveLinkAnswers(1)) {
        SetItem(0);
        return true;
    }
    EmulatorLink& link = driver_.link();
    const auto* w = reinterpret_cast<const DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p_));
    // Must be noted before the probe closes the link. Only a session that uses USB and has its
    // port open gets it back afterwards.
    const bool reopen = w && w->port.interface != 0 && link.serial().IsOpen();
    // The name is copied with a length limit because it may fill its field without a terminator.
    const std::string live =
        w ? std::string(w->port.portName, strnlen(w->port.portName, sizeof w->port.portName)) : std::string();
    link.CloseLink(1);
    const std::string port = link.FindEmulatorComPort();
    bool found = false;
    std::uint8_t status = 0;
    // The port counts as found only if it exists, opens and answers a status query; each step is
    // tried only after the one before it succeeded.
    if (!port.empty() && link.OpenLink(1, kiv::plugin::GetPlatform(), port, 0) &&
        link.QueryLinkStatus(1, status)) {
        SetItem(0);
        found = true;
    }
    // Closes the probe's link whether or not it answered, so that the session's own port can be
    // opened on the same link object.
    link.CloseLink(1);
    if (reopen) link.OpenLink(1, kiv::plugin::GetPlatform(), live, 0);
    return found;
}

bool TFrm_Drive_Config::DetectParallel() {
    const int bases[3] = {0x378, 0x278, 0x3BC};
    const auto* w = reinterpret_cast<const DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p_));
    if (LiveLinkAnswers(0)) {
        const int base = w->port.lptBase;
        // Translates the base address into the item number: 278H is LPT2, 3BCH is LPT3, and any
        // other address shows as LPT1.
        SetItem(base == 0x278 ? 2 : base == 0x3BC ? 3 : 1);
        return true;
    }
    EmulatorLink& link = driver_.link();
    const bool reopen = w && w->port.interface == 0 && link.parallel().IsOpen();
    bool found = false;
    // Tries the three addresses in item order and stops at the first that answers, so a hit at
    // index 1, 278H, selects item 2. The link is closed around each try, which leaves it free for
    // the reopening below.
    for (int i = 0; i < 3 && !found; ++i) {
        link.CloseLink(0);
        std::uint8_t status = 0;
        found = link.OpenLink(0, kiv::plugin::GetPlatform(), {}, bases[i]) && link.QueryLinkStatus(0, status);
        link.CloseLink(0);
        if (found) SetItem(i + 1);
    }
    if (reopen) link.OpenLink(0, kiv::plugin::GetPlatform(), {}, w->port.lptBase);
    return found;
}

// Probes the kind of interface that is not selected first, and stops at the first hit. With USB
// selected, a parallel emulator is preferred if both answer. When nothing answers, the selection
// stays as it was.
bool TFrm_Drive_Config::Detect() {
    if (Item() == 0) return DetectParallel() || DetectUsb();
    return DetectUsb() || DetectParallel();
}

// ---- power-down window

TFrm_PowerDown::TFrm_PowerDown(Tq38Driver& driver, GLOBALDATA* p, QWidget* owner, HWND host)
    : TFrm_Base_1(owner, host), driver_(driver), p_(p) {
    setObjectName(QStringLiteral("Frm_PowerDown"));
    setWindowTitle(U("仿真器状态"));
    // A small tool window that stays on top. Customizing the hints with only a title leaves out
    // the close button, so the window goes away through the WM_CLOSE handler below.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    setFixedSize(224, 76);
    auto* label = new QLabel(U("仿真器处于掉电或空闲状态"), this);
    label->setGeometry(12, 10, 200, 20);
    reset_ = MakeButton(this, "Cmd_ReSet", "复位 RESET");
    reset_->setGeometry(62, 40, 100, 26);
    // Run from the event loop, so a close carried out after it finds no frame
    // of this window's own on the stack.
    connect(reset_, &QPushButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { RunReset(); }, Qt::QueuedConnection);
    });
    window_.Register(
        [this](UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == WM_CLOSE) RequestClose();
            return 0;
        },
        this);
    // Publishing the handle lets other code close the window by message and keeps
    // ShowPowerDownWindow from opening a second one.
    if (auto* w = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p_)))
        w->powerDownWnd = window_.hwnd();
}

TFrm_PowerDown::~TFrm_PowerDown() {
    auto* w = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p_));
    // Cleared only if the buffer still holds this window's handle, so a handle registered by
    // another window survives.
    if (w && w->powerDownWnd == window_.hwnd()) w->powerDownWnd = 0;
}

// A close request can arrive while the driver resets. inReset_ makes RequestClose put it off, and
// it is carried out here once Reset has returned. The deletion must stay the last statement, as no
// member may be used after it.
void TFrm_PowerDown::RunReset() {
    inReset_ = true;
    driver_.Reset(p_);
    inReset_ = false;
    if (closePending_) delete this;
}

// Deleting the window during a reset would pull the object out from under RunReset, so the request
// is only remembered then. At other times the window deletes itself at once.
void TFrm_PowerDown::RequestClose() {
    if (inReset_) {
        closePending_ = true;
        return;
    }
    delete this;
}

// ---- the exports

void ShowPowerDownWindow(Tq38Driver& driver, GLOBALDATA* p) {
    // A nonzero handle means the window is already open. The form is not kept here: it registers
    // its handle in its constructor and later deletes itself in RequestClose or RunReset.
    DriverWorkBuffer* w = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
    if (!w || w->powerDownWnd) return;
    auto* form = new TFrm_PowerDown(driver, p, HostOwner(p), HostMainWindow(p));
    form->show();
}

// Returns 0 if the driver refuses or the global data is incomplete, and 1 once the dialog has been
// shown, whether or not anything was applied. The result of Load is not checked, so the dialog
// also opens when the emulator could not be read.
int EmulatorSetting(Tq38Driver& driver, GLOBALDATA* p) {
    if (!kiv::plugin::GetSystemState(p) || !kiv::plugin::GetDriverBuffer(p) || driver.Refused(p, false))
        return 0;
    auto form = std::make_unique<TFrm_EmulatorSet>(driver, HostOwner(p));
    form->Load(p);
    ShowDriverDialog(p, *form);
    return 1;
}

int DriveSettings(Tq38Driver& driver, GLOBALDATA* p) {
    _SystemState* s = kiv::plugin::GetSystemState(p);
    DriverWorkBuffer* w = reinterpret_cast<DriverWorkBuffer*>(kiv::plugin::GetDriverBuffer(p));
    if (!s || !w) return 0;
    auto form = std::make_unique<TFrm_Drive_Config>(driver, p, HostOwner(p), HostMainWindow(p));
    int item = 0;
    // Turns the stored port into an item number, the reverse of the table used after OK. Addresses
    // other than 278H and 3BCH select LPT1.
    if (w->port.interface != 1) item = w->port.lptBase == 0x278 ? 2 : w->port.lptBase == 0x3BC ? 3 : 1;
    form->SetItem(item);
    int result = 0;
    {
        // The busy state covers the dialog alone and ends with this block, before the driver is
        // shut down and started again.
        BusyScope busy(*s);
        if (ShowDriverDialog(p, *form) == kiv::ui::mrOk) {
            item = form->Item();
            result = 1;
        }
    }
    if (!result) return 0;
    // The device name is kept across DriveFree and DriveInit and put back at the end, so a change
    // of port does not lose the selected device. The whole field is copied, so a missing
    // terminator does no harm.
    char device[sizeof s->szDeviceName];
    std::memcpy(device, s->szDeviceName, sizeof device);
    // The old session ends before the port settings change, so it is shut down with the settings
    // it was started with.
    driver.DriveFree(p);
    if (item == 0) {
        w->port.interface = 1;
        // The port is looked up again now that the driver is freed, because the dialog hands back
        // only the item number and not the name it detected.
        SetText(w->port.portName, driver.link().FindEmulatorComPort());
    } else {
        const int bases[3] = {0x378, 0x278, 0x3BC};
        w->port.interface = 0;
        w->port.lptBase = bases[item - 1];
    }
    // The choice is saved before the driver starts on it, so it is kept even if the emulator does
    // not answer.
    kiv::plugin::WriteDriveSetting("TQ38UX", reinterpret_cast<const std::uint8_t*>(&w->port), 15);
    driver.DriveInit(p);
    driver.ResetRunTime(p);
    // Clears the status left by the old link and asks for a new identification, since another
    // emulator may be on the new port.
    LastStatus(*s) = 0;
    s->bReidentify = 1;
    std::memcpy(s->szDeviceName, device, sizeof device);
    return 1;
}

} // namespace kiv::driver
