/*
 * Shows memory as bytes, bits, a binary file or disassembly, and lets the user move through it,
 * select, search and edit. One of the three set-up calls fills state_, which the rest shares:
 * layout_ turns addresses into columns and back, model_ fetches bytes and builds disassembly
 * lines, and colors_ maps marks to colours. A key or click changes the caret in state_, PlaceCaret
 * scrolls to it and reports it, FinishEdit writes a typed byte, and painting reads the result.
 * Searches and dialogs run messages while they wait, so the control may be destroyed before they
 * return.
 */
#include "memview/CustomDumpCtrl.h"

#include "memview/DumpDialogs.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/MessagePump.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <atomic>

#include "platform/ui/WidgetWindow.h"
#include "platform/ui/QtText.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace kiv::memview {

namespace {

// COLORREF holds red in its lowest byte: 0x00FF8040 becomes red 0x40, green 0x80, blue 0xFF.
QColor ToQColor(COLORREF c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Bytes of 0x80 and up belong to two-byte characters. The cast matters where char is signed, since
// such bytes would then compare as negative.
bool HasDoubleByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

CCustomDumpCtrl::CCustomDumpCtrl(QWidget* parent, MainWindowSender sender)
    : CCustomScrollCtrl(parent), model_(std::move(sender)) {
    setObjectName("CCustomDumpCtrl");
    // Only the window with the keyboard caret names its place in the status
    // bar: a pane or window refreshed behind the one in use keeps quiet (it
    // writes when it gets the focus back). While another program is active,
    // the focus this window would get back counts.
    model_.SetStatusOwner([this] {
        if (QApplication::focusWidget()) return hasFocus();
        const QWidget* top = window();
        return top && top->focusWidget() == this;
    });
    // The dialog is called through this pointer so that it can be replaced; Find does nothing more
    // when it is empty.
    findDialog_ = &CDumpFindDialog::Run;
    runFont_ = Grid().font();
    const qreal advance = QFontMetricsF(runFont_).horizontalAdvance(QLatin1Char('0'));
    // Widens each character to exactly one grid cell, so a whole run can be drawn in one call and
    // still line up. With a cell of 8 and an advance of 7.5, 0.5 is added.
    runFont_.setLetterSpacing(QFont::AbsoluteSpacing, GetLineRectWidth() - advance);
    LoadColors();
}

CCustomDumpCtrl::~CCustomDumpCtrl() = default;

// The colour set depends on the mode, so this has to run again after the mode changes; AfterSetUp
// does that.
void CCustomDumpCtrl::LoadColors() {
    const _ColorOption* colors = model_.GetGlobalData() ? model_.Global()->pColorOption : nullptr;
    colors_.Load(state_.mode == kModeDisasm, colors);
}

// Disassembly scrolls by address, so one step of its vertical head is 1. In the dump modes one row
// stands for bytesPerRow addresses.
long CCustomDumpCtrl::RowOffset() const {
    return state_.mode == kModeDisasm || state_.mode == kModeNone ? 1 : state_.bytesPerRow;
}

void CCustomDumpCtrl::SendToParent(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND parent = parentWidget() ? kiv::ui::HandleFromWidget(parentWidget(), true) : 0;
    if (parent) ::SendMessage(parent, message, wParam, lParam);
}

// ---------------------------------------------------------------- set-up

void CCustomDumpCtrl::AfterSetUp() {
    // The mode and the memory or disassembly item must already be in state_: colours, scroll range
    // and column layout are derived from them, and PlaceCaret at the end reads that layout.
    LoadColors();
    SetMaxRangeHorz(CDumpLineLayout::kMaxColumns);
    SetMaxRangeVert(state_.EndAddress() + 1);
    if (state_.mode != kModeDisasm) layout_.Build(state_);
    model_.Clear();
    SetHeadPosVert(0);
    SetHeadPosHorz(0);
    UpdateSizes();
    PlaceCaret(true);
    viewport()->update();
}

// A null item leaves the current view as it is. Cell kind 1 selects the bit view, which has no
// text part.
void CCustomDumpCtrl::SetDumpInfo(const _MemoryItem* item) {
    if (!item) return;
    state_.mode = item->nCellKind == 1 ? kModeBit : kModeDump;
    state_.textPart = state_.mode == kModeDump ? 1 : 0;
    if (model_.GetGlobalData() && model_.Global()->pWindowOption)
        state_.stayAfterModify = model_.Global()->pWindowOption->View_Data_ModifyAction != 0;
    state_.Reset();
    std::memcpy(&state_.memory, item, sizeof(_MemoryItem));
    state_.image.clear();
    state_.hasImage = false;
    // HeadChars depends on the item, so the width is set after the copy.
    SetHeadRectWidth(state_.HeadChars() * GetLineRectWidth());
    AfterSetUp();
}

void CCustomDumpCtrl::SetDisasmInfo(const _DisasmItem* item, int sourceDisplay) {
    if (!item) return;
    state_.mode = kModeDisasm;
    state_.textPart = 0;
    state_.sourceDisplay = sourceDisplay;
    // -1 asks for the display chosen in the options, or 0 when there are none; another value is
    // used as given.
    if (sourceDisplay == -1)
        state_.sourceDisplay = model_.GetGlobalData() && model_.Global()->pWindowOption
                                   ? model_.Global()->pWindowOption->View_Disasm_DisplayModel != 0
                                   : 0;
    // No address column yet. Refresh sets its width once the page is built.
    SetHeadRectWidth(0);
    state_.Reset();
    std::memcpy(&state_.disasm, item, sizeof(_DisasmItem));
    AfterSetUp();
}

// A file has no memory item of its own, so one is made up from the image to let the dump code
// treat both alike. A null path or a failed read still switches to file mode, but without an
// image.
void CCustomDumpCtrl::SetBinaryFile(const char* path) {
    state_.mode = kModeFile;
    state_.textPart = 1;
    if (model_.GetGlobalData() && model_.Global()->pWindowOption)
        state_.stayAfterModify = model_.Global()->pWindowOption->View_Data_ModifyAction != 0;
    state_.Reset();
    state_.image.clear();
    state_.hasImage = false;
    state_.hasImage = path && ReadBinaryFile(path, state_.image);
    std::memset(&state_.memory, 0, sizeof state_.memory);
    const std::int64_t end = state_.EndAddress();
    // nHighAddress is unsigned: a negative end stored directly would turn into a huge address, so
    // it becomes 0.
    state_.memory.nHighAddress = end < 0 ? 0 : static_cast<std::uint32_t>(end);
    state_.memory.nAddrFormat = 2;
    state_.memory.nHeadWidth = 8;
    SetHeadRectWidth(8 * GetLineRectWidth());
    AfterSetUp();
}

// Keeps the caret on the same byte in the same part while the columns change. Byte and
// disassembly-free file views have widths 0 to 2; others are clamped to that range.
void CCustomDumpCtrl::SetDisplayFormat(int width) {
    if (state_.mode != kModeDump && state_.mode != kModeFile) return;
    CancelSelection();
    bool text = false;
    // The caret's column means something only in the old layout, so it is turned into a byte index
    // before Build and back into a column after it.
    const int index = layout_.ByteIndex(state_, state_.caretLine, state_.caretColumn, &text);
    state_.displayWidth = std::clamp(width, 0, 2);
    layout_.Build(state_);
    const int column = layout_.ColumnOfByte(state_, state_.caretLine, std::max(0, index), text);
    if (column >= 0) state_.caretColumn = column;
    PlaceCaret(true);
    viewport()->update();
}

// Fetches the visible page again. In disassembly, full also moves to the program counter; the dump
// modes ignore it.
void CCustomDumpCtrl::Refresh(bool full) {
    if (state_.mode == kModeNone) return;
    if (state_.mode != kModeDisasm) {
        // Taken before the fetch below brings in new bytes for the page.
        model_.Snapshot();
        // Heads count rows and the model counts addresses: with head 4, 16 bytes a row and 20
        // rows, the fetch starts at 64 and covers 320 bytes.
        model_.FetchPage(state_, GetHeadPosVert() * state_.bytesPerRow,
                         static_cast<std::int64_t>(GetPageLines()) * state_.bytesPerRow, true);
        if (IsDumpWindow()) UpdateLabel();
        viewport()->update();
        return;
    }
    state_.pageLines = GetPageLines();
    model_.BuildDisasmPage(state_, true);
    if (full && model_.GetGlobalData() && model_.SystemState())
        GoToDisasmAddress(model_.SystemState()->nPcAddress);
    else
        viewport()->update();
    // With source shown, the address is drawn as part of the line and scrolls with it, so there is
    // no fixed column.
    SetHeadRectWidth(state_.sourceDisplay ? 0 : state_.HeadChars() * GetLineRectWidth());
}

// With full, the options are read again. Without it, the call is a toggle: it flips the source
// display and ignores the stored option.
void CCustomDumpCtrl::ReloadOptions(bool full) {
    if (full) {
        if (model_.GetGlobalData() && model_.Global()->pWindowOption) {
            state_.sourceDisplay = model_.Global()->pWindowOption->View_Disasm_DisplayModel != 0;
            state_.stayAfterModify = model_.Global()->pWindowOption->View_Data_ModifyAction != 0;
        }
        LoadColors();
        Refresh(true);
    } else {
        state_.sourceDisplay = !state_.sourceDisplay;
        Refresh(false);
    }
}

// ---------------------------------------------------------------- caret

void CCustomDumpCtrl::UpdateSizes() {
    CCustomScrollCtrl::UpdateSizes();
}

std::int64_t CCustomDumpCtrl::CaretAddress() const {
    if (state_.mode == kModeDisasm) return DisasmCaretAddress(state_);
    return layout_.CaretAddress(state_);
}

std::int64_t CCustomDumpCtrl::CaretBoundary() const {
    return layout_.CaretBoundary(state_);
}

void CCustomDumpCtrl::UpdateStatus() {
    switch (state_.mode) {
    case kModeDump:
    case kModeBit:
        model_.SetStatus(state_, FieldText(state_.memory.szName), CaretAddress());
        break;
    case kModeFile:
        model_.SetStatus(state_, "", CaretAddress());
        break;
    case kModeDisasm:
        model_.SetStatus(state_, "Disasm", CaretAddress());
        break;
    default:
        break;
    }
}

// Sends the parent the variable name at the caret, or the address when there is none. The four
// digits are a minimum: 0x12345 gives "12345".
void CCustomDumpCtrl::UpdateLabel() {
    std::string name;
    const std::int64_t address = CaretAddress();
    if (!model_.GetVariable(state_, address, name) || name.empty()) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(address & 0xFFFFFFFF));
        name = buffer;
    }
    // The parent gets a pointer into a local string. SendMessage returns only after the message is
    // handled, so a receiver that wants to keep the name must copy it.
    SendToParent(UM_DUMP_VAR, reinterpret_cast<WPARAM>(name.c_str()));
}

// Brings caret, scroll position and status into line after either has changed. With scroll the
// view follows the caret; without it the view has moved and stays. caretLine differs by mode: in
// disassembly it is a row of the visible page, elsewhere a row of the whole address range.
void CCustomDumpCtrl::PlaceCaret(bool scroll) {
    if (state_.mode == kModeNone) return;
    if (state_.mode == kModeDisasm) {
        if (!scroll) {
            // Here the vertical head is the truth and topAddress follows it; in the branch below
            // it is the other way round.
            state_.topAddress = GetHeadPosVert();
            if (GetHeadPosVert() + GetPageLines() >= state_.EndAddress())
                model_.BuildDisasmPage(state_, true);
        } else if (state_.topAddress != GetHeadPosVert()) {
            SetVertHead(state_.topAddress);
        }
        // Only lines from firstVisible on can hold the caret. The upper bound is kept at 0 or more
        // because clamp needs low <= high, also for an empty page.
        const std::int64_t built = static_cast<std::int64_t>(state_.lines.size()) - state_.firstVisible;
        state_.caretLine =
            std::clamp<std::int64_t>(state_.caretLine, 0, std::max<std::int64_t>(0, built - 1));
        SetCaretPoint(QPoint(0, static_cast<int>(state_.caretLine) * GetLineRectHeight()));
        // Disassembly marks the whole caret line in PaintDisasm instead of showing a caret.
        ShowViewCaret(false);
        viewport()->update();
        UpdateStatus();
        return;
    }
    if (scroll) {
        const std::int64_t first = GetHeadPosVert();
        if (state_.caretLine < first)
            SetVertHead(state_.caretLine);
        else if (state_.caretLine >= first + GetPageLines() - 1)
            SetVertHead(std::max<std::int64_t>(0, state_.caretLine - GetPageLines() + 2));
        if (state_.caretColumn == 1 && GetHeadPosHorz() > 0)
            SetHorzHead(0);
        else if (state_.caretColumn < GetHeadPosHorz())
            SetHorzHead(state_.caretColumn);
    }
    const QPoint point = GetCaretPosFormOffset(state_.caretLine, state_.caretColumn);
    SetCaretPoint(point);
    // Scrolled sideways, the caret's column can lie under the address column; it is hidden there
    // rather than drawn over the addresses.
    if (state_.RowCount() == 0 || point.x() < GetHeadRectWidth())
        ShowViewCaret(false);
    else if (hasFocus())
        ShowViewCaret(true);
    state_.topAddress = GetHeadPosVert() * state_.bytesPerRow;
    UpdateStatus();
    if (IsDumpWindow()) UpdateLabel();
}

// ---------------------------------------------------------------- selection

void CCustomDumpCtrl::StartSelection() {
    if (state_.mode == kModeDisasm || state_.RowCount() == 0) return;
    state_.selAnchor = state_.selEnd = CaretBoundary();
    state_.selKind =
        layout_.InTextPart(state_, state_.caretLine, state_.caretColumn) ? kSelectText : kSelectHex;
}

// Moves only the end; the anchor stays. The end may lie before the anchor, so readers take the
// ordered pair from SelectionRange.
void CCustomDumpCtrl::ExtendSelection() {
    state_.selEnd = CaretBoundary();
    viewport()->update();
}

void CCustomDumpCtrl::CancelSelection() {
    state_.selKind = kSelectNone;
    state_.selAnchor = state_.selEnd = -1;
    state_.stepType = kStepPrevious;
    if (state_.mode != kModeDisasm) layout_.SetCaret(state_, -1, -1);
    viewport()->update();
}

// Two or more selected bytes give name, start and count, not an end address: 0x20 up to but
// excluding 0x28 in a space called X gives "X:0020..8". Otherwise a single address is named.
std::string CCustomDumpCtrl::WatchExpression() const {
    const std::string name = FieldText(state_.memory.szName);
    char buffer[128];
    std::int64_t low = 0, high = 0;
    if (state_.SelectionRange(low, high) && high - low >= 2)
        std::snprintf(buffer, sizeof buffer, "%s:%04X..%lld", name.c_str(), static_cast<unsigned>(low),
                      static_cast<long long>(high - low));
    else
        std::snprintf(buffer, sizeof buffer, "%s:%04X", name.c_str(),
                      static_cast<unsigned>(state_.selKind ? low : CaretAddress()));
    return buffer;
}

// ---------------------------------------------------------------- commands

void CCustomDumpCtrl::ToggleBreakpoint() {
    if (state_.mode != kModeDisasm) return;
    model_.SetBreakPoint(DisasmCaretAddress(state_));
    viewport()->update();
}

void CCustomDumpCtrl::RunToCursor() {
    if (state_.mode == kModeDisasm) model_.CmdHere(DisasmCaretAddress(state_));
}

void CCustomDumpCtrl::SetProgramCounter() {
    if (state_.mode == kModeDisasm) model_.CmdNewPC(DisasmCaretAddress(state_));
}

// In the memory and disassembly views the target comes from the space's own export, which is
// handed the caret address; -1 means do not move.
void CCustomDumpCtrl::GoTo() {
    switch (state_.mode) {
    case kModeDump:
    case kModeBit: {
        const int result =
            model_.CallExport(FieldText(state_.memory.szGotoExport), static_cast<int>(CaretAddress()));
        if (result != -1) GoToAddress(result);
        break;
    }
    case kModeFile:
        GoToInFile();
        break;
    case kModeDisasm: {
        const std::int64_t address = DisasmCaretAddress(state_);
        const int result =
            model_.CallExport(FieldText(state_.disasm.szGotoExport), static_cast<int>(address));
        if (result != -1) GoToDisasmAddress(result);
        break;
    }
    default:
        break;
    }
}

void CCustomDumpCtrl::GoToAddress(std::int64_t address) {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm || state_.RowCount() == 0) return;
    CancelSelection();
    address = std::clamp<std::int64_t>(address, 0, state_.EndAddress());
    state_.caretLine = address / state_.bytesPerRow;
    const int column =
        layout_.ColumnOfByte(state_, state_.caretLine, static_cast<int>(address % state_.bytesPerRow), false);
    if (column >= 0) state_.caretColumn = column;
    // A target below the page goes to the top row. Left to PlaceCaret, it would be scrolled just
    // into view near the bottom.
    if (state_.caretLine >= GetHeadPosVert() + GetPageLines() - 1) SetVertHead(state_.caretLine);
    PlaceCaret(true);
    viewport()->update();
}

// Searches the page already shown first, so that a nearby target moves only the caret. Otherwise
// the page is rebuilt to start at the address.
void CCustomDumpCtrl::GoToDisasmAddress(std::int64_t address) {
    if (state_.mode != kModeDisasm) return;
    address = std::clamp<std::int64_t>(address, 0, std::max<std::int64_t>(0, state_.EndAddress()));
    state_.pageLines = GetPageLines();
    model_.BuildDisasmPage(state_, false);
    std::int64_t found = -1;
    const std::int64_t visible = std::min<std::int64_t>(
        state_.pageLines, static_cast<std::int64_t>(state_.lines.size()) - state_.firstVisible);
    for (std::int64_t i = 0; i < visible; ++i) {
        const DisasmLine& line = state_.lines[state_.firstVisible + i];
        if (line.kind == kLineInstruction && line.address == address) {
            found = i;
            state_.caretLine = i;
            break;
        }
    }
    // A hit on the last two rows counts as a miss, so the page is moved and the instructions after
    // the target are visible: with 20 rows, a hit at row 18 or 19 starts a new page.
    if (found < 0 || found >= state_.pageLines - 2) {
        state_.topAddress = address;
        state_.firstVisible = 0;
        model_.BuildDisasmPage(state_, true);
        state_.caretLine = 0;
        // Other kinds of line can come before the instruction, so the caret goes to the first
        // instruction line.
        for (std::size_t i = 0; i < state_.lines.size(); ++i)
            if (state_.lines[i].kind == kLineInstruction) {
                state_.caretLine = static_cast<std::int64_t>(i);
                break;
            }
    }
    PlaceCaret(true);
    viewport()->update();
}

void CCustomDumpCtrl::AddWatch() {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm) return;
    const std::string expression = WatchExpression();
    model_.SendToMain(UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>(expression.c_str()));
}

// Anchors the selection at the start, then moves the caret to the end and extends to it. There is
// no scrolling here; when called from a key, keyPressEvent does it afterwards.
void CCustomDumpCtrl::SelectAll() {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm || state_.RowCount() == 0) return;
    state_.caretLine = 0;
    state_.caretColumn = 0;
    StartSelection();
    layout_.KeyCtrlEnd(state_);
    ExtendSelection();
}

void CCustomDumpCtrl::InvertBit() {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm) return;
    model_.InvertBit(state_, CaretAddress());
}

void CCustomDumpCtrl::ToggleStayAfterModify() {
    if (state_.mode != kModeNone && state_.mode != kModeDisasm)
        state_.stayAfterModify = !state_.stayAfterModify;
}

void CCustomDumpCtrl::ToggleSourceDisplay() {
    if (state_.mode == kModeDisasm) ReloadOptions(false);
}

// Gives the byte source for the current mode. It may be an empty function, so callers test it
// before use. For device memory it captures this and must not be called once the control is gone.
RangeReader CCustomDumpCtrl::Reader() {
    switch (state_.mode) {
    case kModeDump:
    case kModeBit:
        return [this](std::int64_t address, std::uint8_t* data, std::uint8_t* valid, std::uint32_t count) {
            return model_.ReadMemory(FieldText(state_.memory.szReadExport), address, data, valid, count) != 0;
        };
    case kModeFile:
        if (state_.hasImage) return ImageReader(state_.image);
        return {};
    default:
        return {};
    }
}

// When there is no text to copy, the clipboard keeps what it had.
void CCustomDumpCtrl::Copy() {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm) return;
    const RangeReader read = Reader();
    const std::string text = SelectionText(state_, read);
    if (text.empty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(kiv::ui::FromGbk(text));
}

void CCustomDumpCtrl::Find() {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm || searching_) return;
    std::string initial;
    const RangeReader read = Reader();
    std::uint8_t value = 0, valid = 0;
    // The byte at the caret is offered as the first search text, in hex without a leading zero:
    // 0x0A gives "A". An unreadable byte leaves the text empty.
    if (read && read(CaretAddress(), &value, &valid, 1) && valid == 1) {
        char text[4];
        std::snprintf(text, sizeof text, "%X", value);
        initial = text;
    }
    if (!findDialog_) return;
    QPointer<CCustomDumpCtrl> self(this);
    // The dialog writes to a local, not to find_, because the control can be destroyed while it is
    // open; find_ is touched only after self is checked.
    FindSettings chosen;
    if (!findDialog_(this, initial, chosen) || !self) return;
    find_ = chosen;
    if (!find_.text.empty()) Search(CaretAddress());
}

void CCustomDumpCtrl::Find(const std::string& text) {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm || searching_) return;
    find_ = {text, 1, 0};
    if (!find_.text.empty()) Search(CaretAddress());
}

// Repeats the last search from the caret. There is no searching_ test here because Search makes
// it.
void CCustomDumpCtrl::FindNext() {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm) return;
    Search(CaretAddress());
}

// Searches for the value under the caret in either direction. An unreadable byte starts no search
// and leaves the earlier settings for FindNext.
void CCustomDumpCtrl::FindSame(bool forward) {
    if (state_.mode == kModeNone || state_.mode == kModeDisasm || searching_) return;
    const RangeReader read = Reader();
    std::uint8_t value = 0, valid = 0;
    if (!read || !read(CaretAddress(), &value, &valid, 1) || valid != 1) return;
    char text[4];
    std::snprintf(text, sizeof text, "%X", value);
    find_ = {text, forward ? 1 : 0, 0};
    Search(CaretAddress());
}

bool CCustomDumpCtrl::Search(std::int64_t start) {
    // One search at a time: a second find while one runs is refused.
    if (searching_) return false;
    searching_ = true;
    QPointer<CCustomDumpCtrl> self(this);
    // A copy, because the hooks still need the sender if the control is destroyed while messages
    // are pumped.
    const MainWindowSender send = model_.Sender();
    _SystemState* system = model_.GetGlobalData() ? model_.SystemState() : nullptr;
    const RangeReader read = Reader();
    SearchHooks hooks;
    // The reader uses the control, so self has to be tested before read is called.
    hooks.read = [&self, &read](std::int64_t a, std::uint8_t* d, std::uint8_t* v, std::uint32_t n) {
        return self && read && read(a, d, v, n);
    };
    // The stop flag is accessed atomically since it may be changed outside this search. Clearing
    // it keeps an earlier request from ending this one.
    hooks.clearStop = [system] {
        if (system) AtomicField(system->bStopRequest).store(0);
    };
    // A destroyed control counts as a stop request, so the search ends soon after the window has
    // gone.
    hooks.stopRequested = [&self, system] {
        return !self || (system && AtomicField(system->bStopRequest).load() != 0);
    };
    // Keeps the program responsive during a long search. An Escape caught here is passed on as the
    // same message Escape() sends.
    hooks.pump = [&send] {
        std::atomic<int> escape{0};
        if (kiv::PumpWaitingMessages(&escape) && send) send(UM_CLEAN_TERMINATE, 0, 0);
    };
    hooks.busy = [&send](bool on) {
        // The argument is inverted: 0 starts the animation and 1 ends it.
        if (send) send(UM_BUSY_ANIMATION, on ? 0 : 1, 4);
    };
    hooks.clock = clock_;
    hooks.readSize = state_.mode == kModeFile ? kImageSearchRead : kDeviceSearchRead;
    const SearchResult result = SearchByte(find_, start, state_.EndAddress(), hooks);
    // No member may be touched past this point if the control is gone, not even searching_.
    if (!self) return false;
    searching_ = false;
    if (result.found) GoToAddress(result.address);
    return result.found;
}

// The export takes an inclusive last address while a selection's high end is exclusive: a
// selection from 0x10 to 0x20 is passed as 0x10 and 0x1F. Without a selection, both are the caret
// address.
void CCustomDumpCtrl::Fill() {
    if (!IsDumpWindow()) return;
    std::int64_t first = CaretAddress(), last = first, low = 0, high = 0;
    if (state_.SelectionRange(low, high) && high > low) {
        first = low;
        last = high - 1;
    }
    if (model_.CallExport2(FieldText(state_.memory.szFillExport), static_cast<int>(first),
                           static_cast<int>(last)))
        Refresh(true);
}

void CCustomDumpCtrl::LoadFile(bool hex) {
    if (!IsDumpWindow()) return;
    if (model_.CallExport(FieldText(state_.memory.szLoadExport), hex ? 1 : 0)) Refresh(true);
}

void CCustomDumpCtrl::SaveFile(bool hex) {
    if (IsDumpWindow()) model_.CallExport(FieldText(state_.memory.szSaveExport), hex ? 1 : 0);
}

// Writes the image held in memory, not the file it was read from. error may be null.
bool CCustomDumpCtrl::SaveBinaryFile(const std::string& path, std::string* error) {
    if (state_.mode != kModeFile || !state_.hasImage) {
        if (error) *error = "no binary file is shown";
        return false;
    }
    const std::string_view data(reinterpret_cast<const char*>(state_.image.data()), state_.image.size());
    return kiv::WriteFileAtomic(path, data, error);
}

void CCustomDumpCtrl::GoToInFile() {
    if (state_.mode != kModeFile || state_.RowCount() == 0) return;
    QPointer<CCustomDumpCtrl> self(this);
    CGotoDialog dialog(static_cast<long>(CaretAddress()), static_cast<long>(state_.EndAddress()), this);
    if (dialog.exec() != QDialog::Accepted || !self) return;
    GoToAddress(dialog.GetAddr());
}

// ---------------------------------------------------------------- keys

namespace {
bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}
} // namespace

// Runs the command bound to a key and tells whether there was one. True means only that the key
// was taken, even if the command then found nothing to do. The Ctrl shortcuts ignore Shift, while
// the function keys and Space need both released.
bool CCustomDumpCtrl::Accelerator(int vk, bool ctrl, bool shift) {
    const bool plain = !ctrl && !shift;
    const bool disasm = state_.mode == kModeDisasm;
    const bool dump = !disasm;
    if (disasm && plain && vk == VK_F2) return ToggleBreakpoint(), true;
    if (disasm && plain && vk == VK_F4) return RunToCursor(), true;
    if (disasm && ctrl && vk == 'N') return SetProgramCounter(), true;
    if (ctrl && vk == 'G') return GoTo(), true;
    if (dump && ctrl && vk == 'A') return SelectAll(), true;
    if (dump && ctrl && vk == 'C') return Copy(), true;
    if (dump && ctrl && vk == 'W') return AddWatch(), true;
    if (dump && ctrl && vk == 'F') return Find(), true;
    if (dump && plain && vk == VK_F3) return FindNext(), true;
    if (dump && plain && vk == VK_SPACE) return InvertBit(), true;
    return false;
}

// Writes the typed byte once it is complete (state 2), or when it has one digit and the last key
// or click did not add to it, as when the caret moves away. With one digit just typed, the edit
// stays open for the second.
void CCustomDumpCtrl::FinishEdit() {
    if (state_.editState != 0 && state_.editAddress >= 0 &&
        (state_.editState == 2 || (state_.editState == 1 && !state_.keyConsumed))) {
        const bool ok = model_.CommitEdit(state_);
        state_.editState = 0;
        state_.keyConsumed = false;
        // Device memory needs nothing more. In a file, the view is refreshed and the parent is
        // told that the content has changed.
        if (ok && state_.mode == kModeFile) {
            Refresh(true);
            SendToParent(UM_SET_DUMP_MODIFY_FLAG);
        }
        viewport()->update();
    }
    if (state_.editState != 1) state_.ClearEdit();
}

// Drops a byte with one digit typed and steps the caret back, leaving FinishEdit nothing to
// commit. The terminate message is sent in either case.
void CCustomDumpCtrl::Escape() {
    if (state_.mode != kModeDisasm && state_.editState == 1) {
        state_.ClearEdit();
        layout_.MoveLeft(state_, kStepPrevious);
        viewport()->update();
    }
    model_.SendToMain(UM_CLEAN_TERMINATE, 0, 0);
}

void CCustomDumpCtrl::keyPressEvent(QKeyEvent* event) {
    // A search started by the key keeps the window alive; the control may be
    // gone when it returns.
    QPointer<CCustomDumpCtrl> self(this);
    const int vk = VirtualKeyOf(event);
    // The main window sees the key before the control acts on it, including keys the control
    // ignores.
    model_.SendToMain(UM_FORWARD_KEY, static_cast<WPARAM>(vk), 0);
    // A modifier pressed on its own (the Shift before a capital digit, Caps
    // Lock) is no key of the control's: it neither enters nor ends the byte
    // being typed, and starts no selection.
    if (state_.mode == kModeNone || IsModifierKey(event->key())) {
        event->ignore();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool disasm = state_.mode == kModeDisasm;
    state_.keyConsumed = false;
    // Ctrl leaves the selection alone, since shortcuts such as Ctrl+C and Ctrl+W work on it.
    if (!disasm && !ctrl) {
        // Shift makes a selection with the caret keys only; with any other
        // key (a capital hex digit) it does not matter, and the key ends a
        // selection as it does without Shift.
        if (shift && CDumpLineLayout::IsMoveKey(vk)) {
            if (state_.selKind == kSelectNone) StartSelection();
        } else if (state_.selKind != kSelectNone) {
            CancelSelection();
        }
    }
    // The move keys work from these values rather than from the widget, so they are brought up to
    // date first.
    state_.pageLines = GetPageLines();
    if (!disasm) state_.topAddress = GetHeadPosVert() * state_.bytesPerRow;
    bool moved = true;
    bool accelerated = false;
    if (disasm) {
        if (vk == VK_ESCAPE) {
            Escape();
        } else if (!DisasmMoveKey(state_, vk, ctrl)) {
            moved = false;
            accelerated = Accelerator(vk, ctrl, shift);
        }
        if (moved) model_.BuildDisasmPage(state_, false);
    } else if (state_.RowCount() > 0 || vk == VK_ESCAPE) {
        if (vk == VK_ESCAPE) {
            // Moves are tried first, then shortcuts, and only then typing, so a shortcut key never
            // reaches the byte editor.
            Escape();
        } else if (!layout_.MoveKey(state_, vk, ctrl)) {
            moved = false;
            accelerated = Accelerator(vk, ctrl, shift);
            if (!accelerated) layout_.TypeKey(state_, model_, vk, ctrl, shift);
        }
    } else {
        moved = false;
        accelerated = Accelerator(vk, ctrl, shift);
    }
    if (!self) return;
    PlaceCaret(true);
    if (state_.selKind != kSelectNone) ExtendSelection();
    // Read now because FinishEdit clears the flag when it commits.
    const bool consumed = state_.keyConsumed;
    FinishEdit();
    viewport()->update();
    // A key neither moved nor entered is left to the containers.
    if (!moved && !accelerated && !consumed) event->ignore();
}

// ---------------------------------------------------------------- mouse

void CCustomDumpCtrl::LeftDown(QPoint point) {
    std::int64_t line = state_.caretLine, column = state_.caretColumn;
    if (state_.mode == kModeDisasm) {
        const std::int64_t r = point.y() / GetLineRectHeight();
        const std::int64_t index = state_.firstVisible + r;
        // A click below the last line or on an empty one leaves the caret where it was.
        if (point.y() >= 0 && index < static_cast<std::int64_t>(state_.lines.size()) &&
            state_.lines[index].kind != kLineEmpty)
            state_.caretLine = r;
        PlaceCaret(true);
        viewport()->update();
        return;
    }
    if (state_.RowCount() == 0) return;
    GetCaretOffsetFormPos(point, line, column);
    CancelSelection();
    // Tells FinishEdit that nothing was added to an open edit, so a byte with one digit typed is
    // committed when the user clicks.
    state_.keyConsumed = false;
    column = std::max<std::int64_t>(column, 1);
    state_.stepType = kStepPrevious;
    layout_.SetCaret(state_, line,
                     static_cast<int>(std::min<std::int64_t>(column, CDumpLineLayout::kMaxColumns)));
    PlaceCaret(true);
    FinishEdit();
    state_.mouseDown = true;
}

void CCustomDumpCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        // Focus is taken, but the event is left to the parent.
        event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    if (point.x() < GetHeadRectWidth()) return;
    setFocus(Qt::MouseFocusReason);
    if (state_.mode == kModeNone) return;
    if (state_.mode != kModeDisasm && state_.selKind != kSelectNone) {
        // A drag of the selection starts once the pointer moves far enough;
        // a plain click cancels it (on release).
        dragPending_ = true;
        dragStart_ = point;
        return;
    }
    LeftDown(point);
}

void CCustomDumpCtrl::mouseMoveEvent(QMouseEvent* event) {
    CCustomScrollCtrl::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || !hasFocus() || state_.mode == kModeNone) return;
    const QPoint point = event->position().toPoint();
    if (dragPending_) {
        // Small movements within the system's drag distance still count as a click, which the
        // release handler completes.
        if ((point - dragStart_).manhattanLength() < QApplication::startDragDistance()) return;
        dragPending_ = false;
        const std::string expression = WatchExpression();
        auto* mime = new QMimeData;
        mime->setText(kiv::ui::FromGbk(expression));
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        CancelSelection();
        return;
    }
    if (state_.mode == kModeDisasm || state_.RowCount() == 0) return;
    std::int64_t line = state_.caretLine, column = -1;
    GetCaretOffsetFormPos(point, line, column);
    // With the pointer above the view, each move event goes up one row from the caret, and
    // PlaceCaret scrolls along.
    if (point.y() < 0 && state_.caretLine > 0) line = state_.caretLine - 1;
    if (state_.mouseDown) {
        // The first move anchors the selection at the caret set by the press, not at the pointer;
        // later moves extend it.
        StartSelection();
        state_.mouseDown = false;
        return;
    }
    if (column < 1 || state_.selKind == kSelectNone) return;
    const int col = static_cast<int>(std::min<std::int64_t>(column, CDumpLineLayout::kMaxColumns - 1));
    const std::int64_t row = std::clamp<std::int64_t>(line, 0, state_.RowCount() - 1);
    const bool inText = layout_.InTextPart(state_, row, col);
    // The selection grows only while the pointer is in the part it began in.
    if ((state_.selKind == kSelectHex && !inText) || (state_.selKind == kSelectText && inText)) {
        state_.stepType = kStepPrevious;
        layout_.SetCaret(state_, row, col);
        PlaceCaret(true);
        ExtendSelection();
    }
}

void CCustomDumpCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragPending_) {
        dragPending_ = false;
        // The press was held back in case it began a drag, so it is carried out now at its
        // original point. LeftDown sets mouseDown, which is why the flag is cleared after it.
        LeftDown(dragStart_);
    }
    state_.mouseDown = false;
}

void CCustomDumpCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (state_.mode != kModeDisasm || event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    if (point.x() < GetHeadRectWidth()) return;
    // The caret has to be moved first because ToggleBreakpoint acts on the caret's address.
    LeftDown(point);
    ToggleBreakpoint();
}

void CCustomDumpCtrl::wheelEvent(QWheelEvent* event) {
    if (state_.mode != kModeDisasm) {
        CCustomScrollCtrl::wheelEvent(event);
        return;
    }
    // One line for each wheel event, whatever its size. The index may leave the built page here,
    // so the page is rebuilt before PlaceCaret uses it.
    state_.firstVisible += event->angleDelta().y() < 0 ? 1 : -1;
    state_.pageLines = GetPageLines();
    model_.BuildDisasmPage(state_, false);
    PlaceCaret(true);
    event->accept();
}

void CCustomDumpCtrl::resizeEvent(QResizeEvent* event) {
    CCustomScrollCtrl::resizeEvent(event);
    state_.pageLines = GetPageLines();
    // A page set up while the window was small (a hidden pane) fills the new height.
    if (state_.mode == kModeDisasm) model_.BuildDisasmPage(state_, false);
    // A smaller window can leave the caret below the page. It then goes near the bottom: with 10
    // rows to row 7, with 3 or fewer to row 0.
    if (state_.mode == kModeDisasm && state_.caretLine > state_.pageLines)
        state_.caretLine = std::max(0, state_.pageLines - 3);
}

// ---------------------------------------------------------------- drawing

void CCustomDumpCtrl::DrawRun(QPainter& painter, int x, int y, const std::string& text, std::uint16_t mark,
                              bool fill) const {
    if (text.empty()) return;
    const MarkColors c = colors_.Of(mark);
    const int cw = GetLineRectWidth(), lh = GetLineRectHeight();
    // Width is counted in grid cells, where a two-byte character takes two, so the background
    // matches the text on either drawing path.
    const int cells = kiv::ui::CellGrid::Columns(text);
    if (fill) painter.fillRect(QRect(x, y, cells * cw, lh), ToQColor(c.background));
    painter.setPen(ToQColor(c.text));
    if (HasDoubleByte(text)) {
        // Two-byte characters take two cells each: draw them on the grid.
        painter.save();
        painter.translate(x, y + (lh - Grid().CellHeight()) / 2);
        Grid().DrawText(painter, 0, 0, text);
        painter.restore();
        return;
    }
    // Qt draws from the baseline, so the spare row height is halved and the ascent added: with a
    // row of 20, a cell of 16 and an ascent of 12, the baseline is y + 2 + 12.
    painter.setFont(runFont_);
    painter.drawText(QPoint(x, y + (lh - Grid().CellHeight()) / 2 + Grid().Ascent()),
                     QString::fromLatin1(text));
}

// Paints the row backgrounds, then the cells, then the address column. Each row's text is cut into
// runs of equal marks so that few draw calls are needed.
void CCustomDumpCtrl::PaintDump(QPainter& painter) {
    const int bpr = state_.bytesPerRow, lh = GetLineRectHeight(), cw = GetLineRectWidth();
    const int head = GetHeadRectWidth();
    const int width = viewport()->width();
    const std::int64_t first = GetHeadPosVert();
    const std::int64_t end = state_.EndAddress();
    model_.FetchPage(state_, first * bpr, static_cast<std::int64_t>(GetPageLines()) * bpr, false);
    const MarkColors normal = colors_.Of(kMarkNormal);
    const MarkColors headColors = colors_.Of(kMarkHead);
    std::vector<std::uint8_t> data(bpr), valid(bpr);
    std::vector<std::uint16_t> marks;
    std::int64_t low = 0, high = 0;
    const bool selection = state_.SelectionRange(low, high);
    // Runs fill only where their colours differ from the row's, and one
    // clip serves every row (a clip per row costs more than the row's text).
    const int height = viewport()->height();
    int rows = 0; // rows that hold addresses of the space
    while (rows < GetPageLines() && (first + rows) * bpr <= end)
        ++rows;
    // Row by row: a fill the height of a row stays on the painting thread.
    for (int y = 0; y < height; y += lh)
        painter.fillRect(QRect(y < rows * lh ? head : 0, y, width, lh), ToQColor(normal.background));
    // Keeps text scrolled to the left from running into the address column.
    painter.setClipRect(QRect(head, 0, std::max(0, width - head), height));
    // With a head of 64, cells of 8 and 3 columns scrolled off, column 0 is drawn at 40 and the
    // first visible one at 64.
    const int x0 = head - static_cast<int>(GetHeadPosHorz()) * cw;
    for (int i = 0; i < rows; ++i) {
        const int y = i * lh;
        const std::int64_t row = first + i;
        const std::int64_t rowStart = row * bpr;
        // The last row may be short: with the end at 0x105 and a row starting at 0x100, 6 of 16
        // bytes are shown.
        const int shown = static_cast<int>(std::min<std::int64_t>(bpr, end - rowStart + 1));
        // The buffers are shared by the rows, so bytes from the row before must not remain in
        // them.
        std::fill(valid.begin(), valid.end(), 0);
        std::fill(data.begin(), data.end(), 0);
        model_.GetRow(state_, rowStart, data.data(), valid.data(), shown);
        // The byte being typed is shown even if memory there could not be read.
        if (state_.editAddress >= rowStart && state_.editAddress < rowStart + shown)
            valid[state_.editAddress - rowStart] = 1;
        const std::string text = state_.mode == kModeBit
                                     ? FormatBitRow(state_, data.data(), valid.data(), shown)
                                     : FormatDumpRow(state_, data.data(), valid.data(), shown);
        layout_.CellMarks(state_, model_, row, marks);
        // The row, shifted by the horizontal head, right of the address column.
        int c = 0;
        const int n = static_cast<int>(marks.size());
        while (c < n) {
            int e = c + 1;
            while (e < n && marks[e] == marks[c])
                ++e;
            std::string run = c < static_cast<int>(text.size()) ? text.substr(c, e - c) : std::string();
            // The marks can reach past the text; blanks fill the rest so that a marked background
            // covers the whole run.
            run.resize(e - c, ' ');
            // A blank run in the normal colour is skipped, as the row background is already there.
            if (marks[c] != kMarkNormal || run.find_first_not_of(' ') != std::string::npos)
                DrawRun(painter, x0 + c * cw, y, run, marks[c], marks[c] != kMarkNormal);
            c = e;
        }
        if (!hasFocus() && !selection && row == state_.caretLine) {
            // The caret's cell, outlined while the control has no focus.
            const int k = layout_.Kind(state_, row, state_.caretColumn);
            const int digits = state_.mode == kModeBit ? 1 : 2;
            int from = state_.caretColumn, cells = digits;
            // The caret can stand on the second digit of a cell or just after it, so the outline
            // is moved back to enclose the whole byte or bit; in the text part it encloses one
            // character.
            if (k == kColSecond) from -= 1;
            if (k == kColGroupEnd || k == kColHexEnd) from -= digits;
            if (k == kColTextFirst || k == kColText) cells = 1;
            if (k == kColTextEnd) from -= 1, cells = 1;
            QPen pen(ToQColor(normal.text));
            pen.setStyle(Qt::DotLine);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(x0 + from * cw, y, cells * cw - 1, lh - 1));
        }
    }
    // The address column.
    painter.setClipRect(QRect(0, 0, head, height));
    painter.fillRect(QRect(0, 0, head, rows * lh), ToQColor(headColors.background));
    for (int i = 0; i < rows; ++i) {
        const std::int64_t rowStart = (first + i) * bpr;
        DrawRun(painter, 0, i * lh, FormatAddress(state_.AddressFormat(), state_.HeadChars(), rowStart),
                kMarkHead, false);
    }
    painter.setClipping(false);
}

// Builds the page for the current height before drawing, then paints each row with a single mark
// chosen from those that apply to it.
void CCustomDumpCtrl::PaintDisasm(QPainter& painter) {
    state_.pageLines = GetPageLines();
    model_.BuildDisasmPage(state_, false);
    const int lh = GetLineRectHeight(), cw = GetLineRectWidth();
    const int width = viewport()->width();
    const int head = state_.sourceDisplay ? 0 : GetHeadRectWidth();
    // -1 matches no line, so nothing is marked as the program counter when there is no system
    // state.
    const std::int64_t pc =
        model_.GetGlobalData() && model_.SystemState() ? model_.SystemState()->nPcAddress : -1;
    for (int i = 0; i < GetPageLines(); ++i) {
        const int y = i * lh;
        const std::int64_t index = state_.firstVisible + i;
        const bool exists = index >= 0 && index < static_cast<std::int64_t>(state_.lines.size());
        std::uint16_t marks = 0;
        if (exists) {
            const DisasmLine& line = state_.lines[index];
            // Caret, program counter and breakpoint can meet on one line, so they are gathered as
            // bits and LineMark picks the colour. Source and normal apply only when none of them
            // is set.
            if (i == state_.caretLine) marks |= kMarkCaret;
            if (line.kind == kLineInstruction && line.address == pc) marks |= kMarkPc;
            if (line.kind == kLineInstruction && model_.GetBreakPoint(line.address)) marks |= kMarkBreakpoint;
            if (!marks) marks = line.kind == kLineSource ? kMarkSource : kMarkNormal;
        }
        const std::uint16_t mark = exists ? ColorTable::LineMark(marks) : std::uint16_t{kMarkNormal};
        const MarkColors colors = colors_.Of(mark);
        painter.fillRect(QRect(0, y, width, lh), ToQColor(colors.background));
        if (!exists) continue;
        const std::string address = DisasmAddressText(state_, state_.lines[index]);
        const std::string text = state_.texts[index];
        const int x0 = -static_cast<int>(GetHeadPosHorz()) * cw;
        if (state_.sourceDisplay) {
            DrawRun(painter, x0, y, address + text, mark);
        } else {
            painter.setClipRect(QRect(head, y, std::max(0, width - head), lh));
            DrawRun(painter, head + x0, y, text, mark);
            const MarkColors headColors = colors_.Of(kMarkHead);
            painter.setClipRect(QRect(0, y, head, lh));
            painter.fillRect(QRect(0, y, head, lh), ToQColor(headColors.background));
            DrawRun(painter, 0, y, address, kMarkHead);
            // The next row's background is filled across the full width, so this row's clip must
            // not remain.
            painter.setClipping(false);
        }
    }
}

void CCustomDumpCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(Grid().font());
    switch (state_.mode) {
    case kModeDump:
    case kModeBit:
    case kModeFile:
        PaintDump(painter);
        break;
    case kModeDisasm:
        PaintDisasm(painter);
        break;
    default:
        painter.fillRect(viewport()->rect(), ToQColor(colors_.Of(kMarkNormal).background));
        break;
    }
    // Drawn last so that the content does not cover it.
    DrawCaret(painter);
}

} // namespace kiv::memview
