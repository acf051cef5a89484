/*
 * Builds three modal address forms and the symbol list that one of them embeds. Each form keeps a
 * text editor and a hex editor per value inside an AddressField, and the input model decides which
 * of the two is used. A caller first hands in the limits and start values (Prepare, or the Set_
 * methods of the fill form), then shows the form. OK runs the form's CheckOk, which reads the
 * fields, fits the values to the limit and stores them; the result accessors hold the user's input
 * only after it has returned true. The symbol list reads its records through DebugInfoReader and
 * passes a chosen address on through _Address.
 */
#include "driver/dialogs/AddressDialogs.h"

#include "driver/dialogs/DialogControls.h"
#include "driver/dialogs/DialogRules.h"
#include "platform/ui/QtText.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cstring>
#include <tuple>
#include <utility>

namespace kiv::driver {

using kiv::plugin::AddressField;
using kiv::plugin::THexEdit;

namespace {

QLineEdit* MakeEdit(QWidget* parent, const char* name, bool upper = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (upper) {
        // textEdited fires for typing only, not for setText, so the handler does not call itself.
        // setText puts the cursor at the end, hence the saved position: without it, typing in the
        // middle of an address would jump to the end after each key.
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            const int at = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(at);
        });
    }
    return e;
}

THexEdit* MakeHex(QWidget* parent, const char* name, kiv::plugin::TValueType type) {
    auto* h = new THexEdit(parent);
    h->setObjectName(QString::fromLatin1(name));
    h->SetValueType(type);
    h->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return h;
}

QLabel* MakeLabel(QWidget* parent, const char* text, QWidget* buddy, int x, int y) {
    auto* l = new QLabel(U(text), parent);
    if (buddy) l->setBuddy(buddy);
    l->setGeometry(x, y, 120, 18);
    return l;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int x, int y) {
    // The qualified name picks the shared three-argument helper; this overload only adds the
    // position and the fixed size that the hand-placed forms need.
    QPushButton* b = kiv::driver::MakeButton(parent, name, text);
    b->setGeometry(x, y, 84, 26);
    return b;
}

// Both editors of a field get the same rectangle, so a change of input model swaps them without
// moving anything else on the form.
void Place(AddressField& f, int x, int y, int w) {
    f.text()->setGeometry(x, y, w, 24);
    f.hex()->setGeometry(x, y, w, 24);
}

// OK and Cancel one above the other at x: Esc and Cancel give up, Enter and
// OK close the form only once its check passes.
template <class Form> std::pair<QPushButton*, QPushButton*> OkCancel(Form* form, int x) {
    // CheckOk is called on the concrete Form type, which is why this is a template.
    QPushButton* ok = MakeButton(form, "Cmd_Ok", "确定(&O)", x, 12);
    QPushButton* cancel = MakeButton(form, "Cmd_Cancel", "取消(&C)", x, 44);
    form->SetDefaultButton(ok);
    form->SetCancelButton(cancel);
    // Only Cancel gets a fixed result. OK must not have one, because its handler sets mrOk itself
    // after CheckOk has stored the values.
    form->SetButtonResult(cancel, kiv::ui::mrCancel);
    QObject::connect(ok, &QPushButton::clicked, form, [form] {
        if (form->CheckOk()) form->setModalResult(kiv::ui::mrOk);
    });
    return {ok, cancel};
}

} // namespace

// ---- the symbol list

bool SymbolInRange(const SymbolRecord& record, TVarRange range) {
    // The other ranges equal their memory class byte, so vrXData (1) takes records with class 1.
    // vrPData has the value 5, which as a class byte means constants, so it needs its own test
    // before the plain comparison.
    const std::uint8_t space = record[kSymbolSpaceOffset];
    if (range == vrPData) return space == 8 || space == 7;
    return space == static_cast<std::uint8_t>(range);
}

// Both lists go through the same helper and are appended in turn. A list that is absent or fails
// adds nothing and does not stop the other, and a symbol present in both appears twice.
std::vector<SymbolRecord> LoadSymbols(const DebugInfoReader& reader, GLOBALDATA* p, TVarRange range) {
    std::vector<SymbolRecord> out;
    auto take = [&](const std::function<int(GLOBALDATA*)>& count,
                    const std::function<int(GLOBALDATA*, std::uint8_t*, int)>& list) {
        // The reader's entries are optional function objects; calling an empty std::function would
        // throw.
        if (!count || !list) return;
        const int n = count(p);
        // A count of zero or less, or above a million, is treated as no list, which also bounds
        // the allocation below.
        if (n <= 0 || n > 1000000) return;
        std::vector<std::uint8_t> buffer(std::size_t(n) * kSymbolRecordSize);
        if (!list(p, buffer.data(), n)) return;
        for (int i = 0; i < n; ++i) {
            SymbolRecord r;
            // Records lie back to back, so record i starts at i * kSymbolRecordSize. The whole
            // record is copied, since the buffer dies at the end of this call.
            std::memcpy(r.data(), buffer.data() + std::size_t(i) * kSymbolRecordSize, kSymbolRecordSize);
            if (SymbolInRange(r, range)) out.push_back(r);
        }
    };
    take(reader.Get_PrivateVariableListCount, reader.Get_PrivateVariableList);
    take(reader.Get_PublicVariableListCount, reader.Get_PublicVariableList);
    return out;
}

// Holds no data of its own: each cell is computed from the frame's records when the view asks for
// it. The frame is both its parent and its source.
class TFrame_VariableList::Model : public QAbstractTableModel {
  public:
    explicit Model(TFrame_VariableList* frame) : QAbstractTableModel(frame), frame_(frame) {}
    // A valid parent means a question about the children of a cell, and a flat table has none.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : frame_->Count(); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return index.column() == 0 ? frame_->NameAt(index.row()) : frame_->AddressTextAt(index.row());
    }
    // Makes the view drop its indexes and ask for the row count again. The frame calls it once its
    // records have been replaced.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

  private:
    TFrame_VariableList* frame_;
};

TFrame_VariableList::TFrame_VariableList(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FFrame_VariableList"));
    model_ = new Model(this);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("LV_VariableList"));
    // The model has to be set before the column width and the selection model are used: the header
    // has no sections without it, and setModel installs a new selection model, which would leave
    // an earlier connection on the old one.
    view_->setModel(model_);
    view_->horizontalHeader()->hide();
    view_->verticalHeader()->hide();
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setShowGrid(true);
    view_->setColumnWidth(0, 240);
    view_->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) _Address = AddressAt(current.row());
            });
    // The row is read again here because a double click on the row that is already current causes
    // no currentRowChanged. _Address must be set before the signal goes out, as the receiver reads
    // it from there.
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        _Address = AddressAt(index.row());
        emit itemDoubleClicked();
    });
}

TFrame_VariableList::~TFrame_VariableList() = default;

// _Range has to be set beforehand, since the filter runs here and not while drawing. _Address
// keeps its earlier value until a row is chosen.
void TFrame_VariableList::Load(GLOBALDATA* p, const DebugInfoReader& reader) {
    records_ = LoadSymbols(reader, p, _Range);
    model_->Reset();
}

QString TFrame_VariableList::NameAt(int row) const {
    const SymbolRecord& r = records_.at(std::size_t(row));
    const char* name = reinterpret_cast<const char*>(r.data() + kSymbolNameOffset);
    // The name field holds at most 32 bytes and need not end in a zero when it is full, so the
    // length is bounded before the GBK text is converted.
    return kiv::ui::FromGbk(std::string_view(name, strnlen(name, 32)));
}

std::uint32_t TFrame_VariableList::AddressAt(int row) const {
    const SymbolRecord& r = records_.at(std::size_t(row));
    // The address is stored low byte first in two bytes: 0x34, 0x12 gives 0x1234. The result
    // therefore never exceeds 0xFFFF.
    return r[kSymbolAddressOffset] | (r[kSymbolAddressOffset + 1] << 8);
}

QString TFrame_VariableList::AddressTextAt(int row) const {
    return kiv::ui::FromGbk(kiv::plugin::IntToHexText(std::int32_t(AddressAt(row)), _HexDisplay, 4));
}

void TFrame_VariableList::SelectRow(int row) {
    // A row outside the list is ignored and leaves the selection and _Address as they were.
    if (row < 0 || row >= Count()) return;
    view_->setCurrentIndex(model_->index(row, 0));
    view_->selectRow(row);
    // Set directly as well, because selecting a row that is already current raises no change
    // signal.
    _Address = AddressAt(row);
}

// ---- run to and go to

// Client heights: the symbol list lies below the collapsed form.
constexpr int kCollapsedHeight = 148, kExpandedHeight = 324;

// One class serves both forms; runTo picks the name and caption here, the first-row selection in
// ToggleOption and the way CheckOk cuts the address. The field's editors are created in the
// initializer list, which works because the base widget they use as parent already exists by then.
TFrm_GoTo::TFrm_GoTo(QWidget* owner, HWND host, bool runTo)
    : TFrm_Base_0(owner, host), runTo_(runTo),
      address_(MakeEdit(this, "Txt_Addr_0", true), MakeHex(this, "Txt_Addr_1", kiv::plugin::vtWord)) {
    setObjectName(runTo ? QStringLiteral("Frm_ExecuTo") : QStringLiteral("Frm_GoTo"));
    setWindowTitle(U(runTo ? "运行到..." : "定位到..."));
    Img_PC()->move(12, 14);
    Img_Calc()->move(12, 14);
    MakeLabel(this, "地址(&A)", address_.text(), 64, 12);
    Place(address_, 64, 32, 220);
    GBox_B()->setGeometry(64, 66, 220, 72);
    listLabel_ = MakeLabel(this, "程序标号", nullptr, 12, 152);
    list_ = new TFrame_VariableList(this);
    list_->setGeometry(12, 172, 396, 140);
    list_->setEnabled(false);
    // Below the collapsed form: shown with the expanded one only.
    listLabel_->hide();
    list_->hide();
    std::tie(ok_, cancel_) = OkCancel(this, 312);
    option_ = MakeButton(this, "Cmd_Option", "选项(&O)", 312, 76);
    // Stays disabled until Load finds a debug table, so the list cannot be opened without symbols
    // to show.
    option_->setEnabled(false);
    connect(option_, &QPushButton::clicked, this, [this] { ToggleOption(); });
    // A double click only copies the address into the field; the form stays open and OK still has
    // to check it.
    connect(list_, &TFrame_VariableList::itemDoubleClicked, this,
            [this] { address_.SetValue(list_->_Address, valueModel_, hexDisplay_); });
    setFixedSize(420, kCollapsedHeight);
}

// Call this before Load, which copies hexDisplay_ into the list.
void TFrm_GoTo::Prepare(int valueModel, int inputModel, int hexDisplay, std::uint32_t largest,
                        std::uint32_t address) {
    valueModel_ = valueModel;
    hexDisplay_ = hexDisplay;
    largest_ = largest;
    address_.SetMaxValue(largest);
    // The limit serves as a bit mask here: with largest 0xFF an address of 0x1234 starts as 0x34.
    address_.SetValue(address & largest, valueModel, hexDisplay);
    Set_InputModel(inputModel);
}

void TFrm_GoTo::DoInputModelChange() {
    address_.ShowMode(_InputModel());
    // Focus moves to the newly used editor only on a visible form; while Prepare runs before
    // showing, it is left alone.
    if (isVisible()) FocusFirstField();
    TFrm_Base_0::DoInputModelChange();
}

QWidget* TFrm_GoTo::FirstField() const {
    return address_.Shown(_InputModel());
}

void TFrm_GoTo::Load(GLOBALDATA* p, const DebugInfoReader& reader, TVarRange range, int bank,
                     std::uint32_t pc) {
    const _DebugState* debug = kiv::plugin::GetDebugState(p);
    option_->setEnabled(debug && debug->pDebugTable);
    // The list's settings must all be in place before list_->Load, which filters by _Range at
    // once.
    list_->_Range = range;
    // Set_Bank takes a number counted from one and keeps it from zero: 3 becomes 2, and 0 or less
    // becomes 0.
    list_->Set_Bank(bank);
    list_->_PC = pc;
    list_->_HexDisplay = hexDisplay_;
    list_->Load(p, reader);
}

void TFrm_GoTo::ToggleOption() {
    tag_ = tag_ ? 0 : 1;
    // The heights follow from the layout: the group box ends at 66 + 72 = 138, within 148, and the
    // list ends at 172 + 140 = 312, within 324.
    setFixedSize(420, tag_ ? kExpandedHeight : kCollapsedHeight);
    list_->setEnabled(tag_ != 0);
    list_->setVisible(tag_ != 0);
    listLabel_->setVisible(tag_ != 0);
    // Only the run-to form jumps to the first symbol. This comes after the list has been enabled
    // and shown, since a disabled or hidden widget cannot take the focus. The address field is not
    // changed by it.
    if (tag_ && runTo_ && list_->Count() > 0) {
        list_->SelectRow(0);
        list_->LV_VariableList()->setFocus();
    }
}

bool TFrm_GoTo::CheckOk() {
    const int mode = _InputModel();
    // Mode 1 is the hex editor; any other mode reads the text editor, where blank input is refused
    // before the number check. result_ keeps its old value on every refusal.
    if (mode != 1 && kiv::plugin::Trim(kiv::ui::ToGbk(address_.text()->text())).empty()) {
        address_.RefuseValue(mode);
        return false;
    }
    // A text that is no number keeps the dialog open, as the range dialogs do.
    if (AddressField::CheckFields({&address_}, mode == 1 ? 1 : 0) >= 0) return false;
    std::uint32_t v = 0;
    address_.GetValue(mode == 1 ? 1 : 0, v);
    // Run-to keeps the low 16 bits, so 0x12345 becomes 0x2345, while go-to fits the address to
    // largest_ instead.
    result_ = runTo_ ? (v & 0xFFFF) : GoToAddress(v, largest_);
    return true;
}

// ---- data range

TFrm_DataRange::TFrm_DataRange(QWidget* owner, HWND host)
    : TFrm_Base_0(owner, host),
      addr_(MakeEdit(this, "Txt_Addr_0"), MakeHex(this, "Txt_Addr_1", kiv::plugin::vtWord)),
      len_(MakeEdit(this, "Txt_Length_0"), MakeHex(this, "Txt_Length_1", kiv::plugin::vtZWord), true) {
    // Nothing else in this form needs the two button pointers, so the pair returned by OkCancel is
    // dropped further down.
    setObjectName(QStringLiteral("Frm_DataRange"));
    Img_PC()->move(12, 14);
    Img_Calc()->move(12, 14);
    MakeLabel(this, "地址(&A)", addr_.text(), 64, 12);
    Place(addr_, 64, 32, 200);
    MakeLabel(this, "长度(&L)", len_.text(), 64, 62);
    Place(len_, 64, 82, 200);
    GBox_B()->setGeometry(64, 116, 200, 72);
    OkCancel(this, 288);
    setFixedSize(384, 200);
}

// The order of the int arguments differs from TFrm_GoTo::Prepare: hexDisplay comes before
// inputModel here. Both are plain ints, so the compiler will not notice a swap. The start address
// is passed on without masking.
void TFrm_DataRange::Prepare(const QString& caption, int valueModel, int hexDisplay, int inputModel,
                             std::uint32_t largest, std::uint32_t start, std::uint32_t length) {
    setWindowTitle(caption);
    valueModel_ = valueModel;
    hexDisplay_ = hexDisplay;
    largest_ = largest;
    addr_.SetMaxValue(largest);
    len_.SetMaxValue(largest);
    addr_.SetValue(start, valueModel, hexDisplay);
    len_.SetValue(length, valueModel, hexDisplay);
    Set_InputModel(inputModel);
}

void TFrm_DataRange::DoInputModelChange() {
    addr_.ShowMode(_InputModel());
    len_.ShowMode(_InputModel());
    if (isVisible()) FocusFirstField();
    TFrm_Base_0::DoInputModelChange();
}

QWidget* TFrm_DataRange::FirstField() const {
    return addr_.Shown(_InputModel());
}

bool TFrm_DataRange::CheckOk() {
    const int mode = _InputModel() == 1 ? 1 : 0;
    if (AddressField::CheckFields({&addr_, &len_}, mode) >= 0) return false;
    std::uint32_t a = 0, n = 0;
    addr_.GetValue(mode, a);
    len_.GetValue(mode, n);
    // address_ and length_ are written here through references, so a refusal above leaves both
    // untouched.
    LimitDataRange(a, n, largest_, address_, length_);
    return true;
}

// ---- fill

TFrm_FillMemory::TFrm_FillMemory(QWidget* owner, HWND host)
    : TFrm_Base_0(owner, host),
      start0_(MakeEdit(this, "Txt_SAddr_0"), MakeHex(this, "Txt_SAddr_1", kiv::plugin::vtByte)),
      end0_(MakeEdit(this, "Txt_EAddr_0"), MakeHex(this, "Txt_EAddr_1", kiv::plugin::vtByte)),
      value0_(MakeEdit(this, "Txt_Value_0"), MakeHex(this, "Txt_Value_1", kiv::plugin::vtByte)) {
    // The callers set the value model and hex style before the addresses and the fill value,
    // because those setters format their text at once with the current settings.
    setObjectName(QStringLiteral("Frm_FillMemory"));
    setWindowTitle(U("数据填充"));
    Img_PC()->move(12, 14);
    Img_Calc()->move(12, 14);
    MakeLabel(this, "起始地址(&A)", start0_.text(), 64, 12);
    Place(start0_, 64, 32, 200);
    MakeLabel(this, "结束地址(&E)", end0_.text(), 64, 62);
    Place(end0_, 64, 82, 200);
    MakeLabel(this, "填充(&V)", value0_.text(), 64, 112);
    Place(value0_, 64, 132, 200);
    auto* group = new QGroupBox(U(" 数据类型 "), this);
    group->setObjectName(QStringLiteral("GBox_A"));
    group->setGeometry(64, 166, 200, 96);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 1, 6, 2);
    layout->setSpacing(1);
    const char* items[3] = {"字节(Byte)", "字(Word)", "双字(DWord)"};
    for (int i = 0; i < 3; ++i) {
        types_[i] = new QRadioButton(U(items[i]), group);
        layout->addWidget(types_[i]);
        // clicked is raised by the user only, so the setChecked call inside Set_FillType does not
        // come back here.
        connect(types_[i], &QRadioButton::clicked, this, [this, i] { Set_FillType(i); });
    }
    GBox_B()->setGeometry(64, 268, 200, 72);
    OkCancel(this, 288);
    types_[0]->setChecked(true);
    setFixedSize(384, 352);
}

void TFrm_FillMemory::Set_MaxAddress(std::uint32_t largest) {
    largest_ = largest;
    start0_.SetMaxValue(largest);
    end0_.SetMaxValue(largest);
    value0_.SetMaxValue(largest);
}

void TFrm_FillMemory::Set_FillType(int type) {
    // Types outside 0 to 2 go to the nearest end, 7 to 2 and -1 to 0, which keeps the array
    // accesses below in range.
    fillType_ = std::clamp(type, 0, 2);
    types_[fillType_]->setChecked(true);
    static const kiv::plugin::TValueType kinds[3] = {kiv::plugin::vtByte, kiv::plugin::vtWord,
                                                     kiv::plugin::vtDWord};
    // Only the value type of the hex editor follows; the default pattern is not written again
    // here, so Set_FillValue belongs after this call.
    value0_.hex()->SetValueType(kinds[fillType_]);
}

// The default text depends on the current fill type and is hexadecimal. The hex editor takes it as
// it is, while the text editor gets the same number written in the chosen value model. Any choice
// other than 1 counts as 0.
void TFrm_FillMemory::Set_FillValue(int choice) {
    fillChoice_ = choice == 1 ? 1 : 0;
    const std::string text = DefaultFillText(fillType_, fillChoice_);
    value0_.hex()->setText(QString::fromLatin1(text.c_str()));
    value0_.hex()->CaretToEnd();
    const std::uint32_t v = static_cast<std::uint32_t>(kiv::plugin::HexStrToInt(text));
    // A double word of ones does not fit a signed decimal: it is written in
    // hexadecimal, which the field's own check reads back.
    const bool decimal = valueModel_ == 1 && v <= 0x7FFFFFFFu;
    value0_.text()->setText(kiv::ui::FromGbk(kiv::plugin::ValueToText(
        std::int32_t(v), decimal ? 0 : 1, hexDisplay_ == 1 ? 1 : 0, int(text.size()))));
}

void TFrm_FillMemory::Set_SAddress(std::uint32_t a) {
    start0_.SetValue(a, valueModel_, hexDisplay_);
}

void TFrm_FillMemory::Set_EAddress(std::uint32_t a) {
    end0_.SetValue(a, valueModel_, hexDisplay_);
}

void TFrm_FillMemory::DoInputModelChange() {
    start0_.ShowMode(_InputModel());
    end0_.ShowMode(_InputModel());
    value0_.ShowMode(_InputModel());
    TFrm_Base_0::DoInputModelChange();
}

QWidget* TFrm_FillMemory::FirstField() const {
    return start0_.Shown(_InputModel());
}

bool TFrm_FillMemory::CheckOk() {
    const int mode = _InputModel() == 1 ? 1 : 0;
    if (AddressField::CheckFields({&start0_, &end0_, &value0_}, mode) >= 0) return false;
    std::uint32_t a = 0, b = 0, v = 0;
    start0_.GetValue(mode, a);
    end0_.GetValue(mode, b);
    value0_.GetValue(mode, v);
    // _Length() computes end_ - start_ + 1 and so relies on start_ not lying above end_: 0x10 to
    // 0x1F gives 0x10 bytes.
    OrderRange(a, b, largest_, start_, end_);
    // The value is cut to the selected data type only at this point, so a type chosen after typing
    // still applies.
    value_ = CutFillValue(v, fillType_);
    return true;
}

} // namespace kiv::driver
