/*
 * Builds the breakpoint manager window, its list page and the small address form. Load asks the
 * host window for the project path, reads the side file into records_, sets the usable addresses
 * in the host's bit maps and then fills the list. Each row carries the index of its record, so the
 * buttons work from the row back to records_. The address form is run in a loop by AddBreakPoints,
 * which passes each entry to SetBreakPointState.
 */
#include "plugins/breakpoints/BreakPointForms.h"

#include "platform/core/UserInteraction.h"

#include "abi/Messages.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileLookup.h"
#include "platform/core/Paths.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/KeyFilter.h"
#include "platform/core/MessageBus.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TreeList.h"
#include "plugin-common/ModuleFunction.h"
#include "plugins/breakpoints/BreakPointMaps.h"
#include "plugins/breakpoints/HaltlistTexts.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kiv::haltlist {

using kiv::ui::FromGbk;

namespace {

// Data role on column 0 that holds a row's index in records_.
constexpr int kRecordRole = Qt::UserRole;

QPushButton* Button(QWidget* parent, const char* gbk, const char* name) {
    auto* b = new QPushButton(FromGbk(gbk), parent);
    b->setObjectName(name);
    // Qt can make a focused auto-default button the default of its dialog; turning this off leaves
    // Enter to the button the form chooses.
    b->setAutoDefault(false);
    return b;
}

QRadioButton* Radio(QWidget* parent, const char* gbk, const char* name) {
    auto* r = new QRadioButton(FromGbk(gbk), parent);
    r->setObjectName(name);
    return r;
}

// Accepts ASCII digits only, where QChar::isDigit would also accept digits of other scripts.
bool IsHexDigit(QChar c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// ---------------------------------------------------------------- add form

TFrm_Add_BreakPoint::TFrm_Add_BreakPoint(bool advanced, QWidget* owner) : Form(owner) {
    setObjectName("TFrm_Add_BreakPoint");
    setWindowTitle(FromGbk(text::kCaptionAdd));
    setFont(kiv::ui::DefaultUiFont());
    address_ = new QLineEdit(this);
    address_->setObjectName("Txt_Address");
    // Four digits keep a hexadecimal entry within 0-FFFFH, the range the bit maps cover.
    address_->setMaxLength(4);
    // Hexadecimal digits of either case, Tab, and the editing keys.
    kiv::ui::InstallKeyFilter(address_, [](QChar& key) {
        if (!IsHexDigit(key) && key != '\t' && key != '\b') key = QChar();
    });
    auto* ok = Button(this, text::kOk, "Cmd_Ok");
    auto* cancel = Button(this, text::kCancel, "Cmd_Cancel");
    advance_ = Button(this, text::kAdvanceMore, "Cmd_Advance");
    advance_->setVisible(advanced);
    list_ = new QListWidget(this);
    list_->setObjectName("LBox_A");
    global_ = Radio(this, text::kGlobalSymbol, "Rad_Global");
    local_ = Radio(this, text::kLocalSymbol, "Rad_Local");
    global_->setChecked(true);
    // The advanced controls start hidden whatever the advanced argument says; it only decides
    // whether the button that reveals them is visible.
    for (QWidget* w : std::initializer_list<QWidget*>{list_, global_, local_})
        w->setVisible(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(FromGbk(text::kLabelAddress), this), 0, 0);
    grid->addWidget(address_, 0, 1);
    grid->addWidget(ok, 0, 2);
    grid->addWidget(new QLabel(FromGbk(text::kLabelSymbol), this), 1, 0);
    grid->addWidget(cancel, 1, 2);
    grid->addWidget(advance_, 2, 2);
    grid->addWidget(list_, 3, 0, 1, 3);
    grid->addWidget(global_, 4, 0, 1, 2);
    grid->addWidget(local_, 5, 0, 1, 2);
    resize(320, 160);

    SetDefaultButton(ok);
    SetCancelButton(cancel);
    SetButtonResult(cancel, kiv::ui::mrCancel);
    // The form closes with mrOk only when the field holds more than blanks. Otherwise it shows a
    // notice, stays open and puts the cursor back in the field.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!address_->text().trimmed().isEmpty()) return setModalResult(kiv::ui::mrOk);
        kiv::Interaction().MessageBox(this, text::kNoAddress, text::kNotice, MB_OK | MB_ICONINFORMATION);
        address_->setFocus();
    });
    connect(advance_, &QPushButton::clicked, this, [this] { ToggleAdvanced(); });
}

int TFrm_Add_BreakPoint::Address() const {
    // Empty or unreadable text gives 0, since HexStrToInt has no way to report failure.
    return kiv::plugin::HexStrToInt(address_->text().toStdString());
}

void TFrm_Add_BreakPoint::SetAddress(int address) {
    // No leading zeros are added: 1FH shows as "1F". Address 0 itself cannot be shown, because 0
    // is the request to empty the field.
    address_->setText(address == 0 ? QString() : QString::number(address, 16).toUpper());
}

void TFrm_Add_BreakPoint::FormShow() {
    if (address_->isEnabled()) address_->setFocus();
}

void TFrm_Add_BreakPoint::ToggleAdvanced() {
    advancedShown_ = !advancedShown_;
    advance_->setText(FromGbk(advancedShown_ ? text::kAdvanceLess : text::kAdvanceMore));
    for (QWidget* w : std::initializer_list<QWidget*>{list_, global_, local_})
        w->setVisible(advancedShown_);
    // The layout must take in the changed visibility first; otherwise the minimum height of the
    // controls just hidden could stop the form from shrinking back to 160.
    layout()->activate();
    resize(width(), advancedShown_ ? 380 : 160);
}

// ---------------------------------------------------------------- frame

TFrame_BreakPoint_1::TFrame_BreakPoint_1(QWidget* parent, HWND window) : QFrame(parent), window_(window) {
    setObjectName("FFrame_BreakPoint_1");
    auto* pages = new QTabWidget(this);
    // Created without a parent; addTab hands the page to the tab widget, which then owns it.
    auto* sheet = new QWidget;
    sheet->setObjectName("Sheet_Address");
    pages->addTab(sheet, FromGbk(text::kSheetAddress));

    NewList(sheet);
    QLayout* side = NewListButtons(sheet);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(FromGbk(text::kListLabel), sheet));
    left->addWidget(list_, 1);
    auto* sheetLayout = new QHBoxLayout(sheet);
    sheetLayout->addLayout(left, 1);
    sheetLayout->addLayout(side);

    pages->addTab(NewExteriorSheet(), FromGbk(text::kSheetExterior));
    auto* trace = new QWidget;
    trace->setObjectName("Sheet_Trace");
    pages->addTab(trace, FromGbk(text::kSheetTrace));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);

    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateStateButton(); });
    connect(viewSource_, &QRadioButton::toggled, this, [this](bool on) { SetView(on); });
}

void TFrame_BreakPoint_1::NewList(QWidget* sheet) {
    list_ = new kiv::ui::TreeList(sheet);
    list_->setObjectName("TView_BreakPointList");
    list_->AddColumn("Column_State", FromGbk(text::kColState), 50);
    list_->AddColumn("Column_Bank", FromGbk(text::kColBank), 50);
    list_->AddColumn("Column_Address", FromGbk(text::kColAddress), 70);
    list_->AddColumn("Column_Line", FromGbk(text::kColLine), 60);
    list_->AddColumn("Column_Path", FromGbk(text::kColPath), 160);
    list_->AddColumn("Column_Source", FromGbk(text::kColSource), 200);
    // This hidden column holds the full stored path. SetView looks it up by name and shows it
    // alone in the source view.
    list_->AddColumn("Column_Title", QString(), 300, false);
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// The buttons beside the list, the view choice and the counter and enabling
// controls (these last have no behaviour).
QLayout* TFrame_BreakPoint_1::NewListButtons(QWidget* sheet) {
    auto* close = Button(sheet, text::kClose, "Cmd_Close");
    auto* add = Button(sheet, text::kAdd, "Cmd_Add");
    auto* remove = Button(sheet, text::kRemove, "Cmd_Remove");
    state_ = Button(sheet, text::kEnable, "Cmd_State");
    state_->setEnabled(false);
    auto* removeAll = Button(sheet, text::kRemoveAll, "Cmd_RemoveAll");
    auto* viewBox = new QGroupBox(FromGbk(text::kViewGroup), sheet);
    // The group box as parent makes these two radio buttons exclusive between themselves, apart
    // from the enable and disable pair on the sheet.
    viewSource_ = Radio(viewBox, text::kViewSource, "Rad_View_Source");
    viewAddress_ = Radio(viewBox, text::kViewAddress, "Rad_View_Address");
    viewAddress_->setChecked(true);
    auto* viewLayout = new QVBoxLayout(viewBox);
    viewLayout->addWidget(viewSource_);
    viewLayout->addWidget(viewAddress_);

    // Controls without behaviour.
    auto* count = new QSpinBox(sheet);
    count->setObjectName("Txt_Count");
    count->setRange(1, 128);
    auto* bpEnable = Radio(sheet, text::kEnableLabel, "Rad_BP_Enable");
    auto* bpDisable = Radio(sheet, text::kBpDisable, "Rad_BP_Disable");
    bpEnable->setChecked(true);
    auto* enableGroup = new QButtonGroup(sheet);
    enableGroup->addButton(bpEnable);
    enableGroup->addButton(bpDisable);

    auto* side = new QVBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{close, add, remove, state_, removeAll, viewBox})
        side->addWidget(w);
    side->addWidget(new QLabel(FromGbk(text::kCounterLabel), sheet));
    side->addWidget(count);
    side->addWidget(new QLabel(FromGbk(text::kEnableLabel), sheet));
    side->addWidget(bpEnable);
    side->addWidget(bpDisable);
    side->addStretch(1);

    connect(close, &QPushButton::clicked, this, [this] {
        // The frame is only a child, so the result is set on the window around it. The cast gives
        // null when that window is not a Form, and the click then does nothing.
        if (auto* form = qobject_cast<kiv::ui::Form*>(this->window())) form->setModalResult(kiv::ui::mrOk);
    });
    connect(add, &QPushButton::clicked, this, [this] { AddBreakPoints(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // Deleting the item also takes it out of the tree, and deleting null is harmless when no
        // row is current. records_ is left alone, so the indices stored in the other rows stay
        // valid.
        delete list_->currentItem();
        UpdateStateButton();
    });
    connect(removeAll, &QPushButton::clicked, this, [this] {
        list_->clear();
        UpdateStateButton();
    });
    connect(state_, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* row = list_->currentItem();
        if (!row) return;
        // A std::function lets the lambda call itself for child rows. It captures by reference,
        // which is fine because it is used only during this click.
        std::function<void(QTreeWidgetItem*)> flip = [&](QTreeWidgetItem* item) {
            std::size_t i = item->data(0, kRecordRole).toULongLong();
            // The bound keeps a stale or foreign index from reaching outside records_.
            if (i < records_.size()) {
                // Record and first column change together, because UpdateStateButton reads the
                // state back from the cell text.
                records_[i].state = records_[i].state ? 0 : 1;
                item->setText(0, QString::number(records_[i].state));
            }
            for (int c = 0; c < item->childCount(); ++c)
                flip(item->child(c));
        };
        flip(row);
        UpdateStateButton();
    });
    return side;
}

// The outside-signal breakpoint controls; they have no behaviour.
QWidget* TFrame_BreakPoint_1::NewExteriorSheet() {
    auto* exterior = new QWidget;
    exterior->setObjectName("Sheet_Exterior");
    auto* exteriorLayout = new QVBoxLayout(exterior);
    auto* exteriorEnable = new QCheckBox(FromGbk(text::kExteriorEnable), exterior);
    exteriorEnable->setObjectName("Chk_Exterior_Enable");
    exteriorLayout->addWidget(exteriorEnable);
    exteriorLayout->addWidget(Radio(exterior, text::kRising, "Rad_Up"));
    exteriorLayout->addWidget(Radio(exterior, text::kFalling, "Rad_DownLoad"));
    exteriorLayout->addStretch(1);
    return exterior;
}

// Can be called again: the old records are dropped before the file is looked up, so a missing path
// or an unreadable file leaves an empty list and not the previous project's entries.
void TFrame_BreakPoint_1::Load(GLOBALDATA* block) {
    block_ = block;
    // The buffer starts as zeros, so the path is empty if the window does not fill it in. The last
    // byte is cleared after the call to guarantee an end within 256 bytes.
    char sys[256] = {};
    ::SendMessage(window_, UM_GET_PROJECT_SYS_PATH, reinterpret_cast<WPARAM>(sys), 0);
    sys[sizeof sys - 1] = 0;
    records_.clear();
    std::string path = ProjectSideFilePath(sys, ".bpf");
    if (!path.empty()) {
        // The stored path may differ in letter case from the name on disk, which matters on a
        // case-sensitive file system. If no match is found the path is tried as it stands.
        if (auto found = FindPathIgnoringCase(path)) path = *found;
        std::string text;
        if (ReadWholeFile(path, text)) records_ = ReadBreakPointFile(text);
    }
    // Entries listed as disabled have addressValue -1 and are passed over. When the maps are not
    // usable the call returns 0 and the state stays 0, although the row is still listed.
    for (BreakPointRecord& r : records_)
        if (r.addressValue >= 0 && SetBreakPointLoaded(block, r.addressValue) == 1) r.state = 1;
    Fill();
}

void TFrame_BreakPoint_1::Fill() {
    if (viewSource_->isChecked()) return; // the source view adds no rows
    list_->clear();
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const BreakPointRecord& r = records_[i];
        // The texts must follow the column order set up in NewList. The path column shows just the
        // file name, and the last, hidden column keeps the whole path.
        QTreeWidgetItem* row =
            list_->AddNode({QString::number(r.state), FromGbk(r.bank), FromGbk(r.address), FromGbk(r.line),
                            FromGbk(FileNameOf(FromStoredPath(r.path))), FromGbk(r.rest), FromGbk(r.path)});
        row->setData(0, kRecordRole, qulonglong(i));
    }
    // Selecting the first row already updates the state button through the signal; the direct call
    // after it covers an empty list.
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    UpdateStateButton();
}

void TFrame_BreakPoint_1::UpdateStateButton() {
    state_->setEnabled(list_->topLevelItemCount() > 0);
    QTreeWidgetItem* row = list_->currentItem();
    // Without a current row this is false and the caption falls back to "enable". A row reading
    // "1" gives the "disable" caption.
    const bool set = row && row->text(0) != "0";
    state_->setText(FromGbk(set ? text::kDisable : text::kEnable));
}

// The two views share one list and differ in visible columns: the source view shows only the title
// column without a header, the address view shows all the others. Rows are neither added nor
// removed here.
void TFrame_BreakPoint_1::SetView(bool bySource) {
    const int title = list_->ColumnByName("Column_Title");
    list_->setHeaderHidden(bySource);
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->SetColumnVisible(c, bySource ? c == title : c != title);
}

void TFrame_BreakPoint_1::AddBreakPoints() {
    // Each pointer is tested before the next is followed, so a missing block or buffer simply
    // means that the advanced button is not offered.
    const bool advanced = block_ && block_->pBreakPointBuffer && block_->pBreakPointBuffer->hBreakPointModule;
    TFrm_Add_BreakPoint form(advanced, this);
    form.CentreOn(nullptr);
    // The same form comes back after each OK, so several addresses can be entered in a row until
    // it is cancelled. The field is emptied only on success; after a refusal the text stays for
    // correction.
    while (form.ShowModal() == kiv::ui::mrOk)
        if (SetBreakPointState(block_, form.Address(), 1) == 1) form.SetAddress(0);
}

// ---------------------------------------------------------------- manager

TFrm_BreakPointManager::TFrm_BreakPointManager(HWND window, QWidget* owner) : Form(owner) {
    setObjectName("TFrm_BreakPointManager");
    setWindowTitle(FromGbk(text::kCaptionManager));
    setFont(kiv::ui::DefaultUiFont());
    frame_ = new TFrame_BreakPoint_1(this, window);
    // Hidden at first; BreakPointManager shows the frame once Load has run, and leaves it hidden
    // when the library is not enabled.
    frame_->setVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    resize(787, 529);
}

} // namespace kiv::haltlist
