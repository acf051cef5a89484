#include "memview/DumpLineLayout.h"

#include "memview/DumpPageModel.h"

#include <algorithm>

namespace kiv::memview {
namespace {

// Where the caret may stop moving right (NEXT) or left (PREV): rows are the
// kind of the caret column, columns the kind of the candidate; a candidate
// matches when the entry equals the step type or 4.
constexpr std::uint8_t kNext[10][10] = {
    {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 4, 2, 3, 0, 0, 0, 0}, {0, 0, 1, 4, 2, 3, 4, 0, 0, 0},
    {0, 0, 1, 4, 2, 3, 4, 0, 0, 0}, {0, 0, 4, 4, 1, 0, 4, 0, 0, 0}, {0, 0, 1, 3, 0, 3, 3, 0, 0, 0},
    {0, 4, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, {0, 0, 0, 0, 0, 0, 0, 4, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 4, 4},
};
constexpr std::uint8_t kPrev[10][10] = {
    {0, 4, 4, 0, 0, 3, 4, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 4, 0, 0, 0}, {0, 4, 4, 4, 0, 3, 0, 0, 0, 0},
    {0, 4, 5, 4, 0, 3, 0, 0, 0, 0}, {0, 4, 5, 4, 0, 3, 0, 0, 0, 0}, {0, 4, 4, 4, 0, 3, 0, 0, 0, 0},
    {0, 0, 5, 4, 0, 3, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 4, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
    {0, 0, 0, 0, 0, 0, 0, 4, 0, 4},
};

bool Matches(std::uint8_t entry, int step) {
    return entry == step || entry == 4;
}

int GroupSize(const DumpState& s) {
    if (s.mode == kModeBit) return 1;
    return s.displayWidth == kWidthDword ? 4 : s.displayWidth == kWidthWord ? 2 : 1;
}

bool IsStart(int k) {
    return k == kColFirstGroup || k == kColGroup || k == kColByte;
}
bool IsEnd(int k) {
    return k == kColByte || k == kColGroupEnd || k == kColHexEnd;
}
bool IsText(int k) {
    return k == kColTextFirst || k == kColTextEnd || k == kColText;
}

} // namespace

void CDumpLineLayout::BuildRow(const DumpState& s, int shown,
                               std::array<std::uint8_t, kMaxColumns>& kinds) const {
    kinds.fill(kColNone);
    const int bpr = s.bytesPerRow;
    const int group = GroupSize(s);
    const bool bit = s.mode == kModeBit;
    const int sep = unitCount_ / 2;
    int col = 0;
    auto push = [&](int k) {
        if (col < kMaxColumns) kinds[col] = static_cast<std::uint8_t>(k);
        ++col;
    };
    bool endPlaced = false;
    for (int u = 0; u < unitCount_; ++u) {
        if (u == sep) {
            push(kColNone);
            push(kColNone);
            continue;
        }
        const int g = u < sep ? u : u - 1;
        if (u == 0) push(kColNone);
        for (int b = 0; b < group; ++b) {
            const int index = g * group + b;
            if (index < shown) {
                push(b > 0 ? kColByte : g == 0 ? kColFirstGroup : kColGroup);
            } else {
                // The first missing byte's place ends the row's hex part.
                push(endPlaced ? kColNone : kColHexEnd);
                endPlaced = true;
            }
            if (!bit) push(index < shown ? kColSecond : kColNone);
        }
        if (endPlaced)
            push(kColNone);
        else if ((g + 1) * group >= shown) {
            push(kColHexEnd);
            endPlaced = true;
        } else
            push(kColGroupEnd);
    }
    if (s.textPart) {
        push(kColNone);
        push(kColNone);
        for (int i = 0; i < bpr; ++i)
            push(i < shown ? (i == 0 ? kColTextFirst : kColText) : i == shown ? kColTextEnd : kColNone);
        push(shown >= bpr ? kColTextEnd : kColNone);
    }
}

void CDumpLineLayout::Build(const DumpState& s) {
    const int bpr = std::clamp(s.bytesPerRow, 1, 32);
    const int group = GroupSize(s);
    unitCount_ = bpr / group + 1;
    if (s.mode == kModeBit)
        lineLength_ = 3 + 2 * bpr;
    else
        lineLength_ = (group == 1 ? 3 : group == 2 ? 5 : 9) * (bpr / group) + 3;
    if (s.textPart) lineLength_ += bpr + 3;
    lineLength_ = std::min(lineLength_, kMaxColumns);
    BuildRow(s, bpr, normal_);
    std::int64_t end = s.EndAddress();
    int r = end < 0 ? 0 : static_cast<int>((end + 1) % bpr);
    if (r == 0) r = bpr;
    BuildRow(s, r, last_);
}

const std::array<std::uint8_t, CDumpLineLayout::kMaxColumns>&
CDumpLineLayout::KindsOf(const DumpState& s, std::int64_t line) const {
    return line == s.RowCount() - 1 ? last_ : normal_;
}

int CDumpLineLayout::Kind(const DumpState& s, std::int64_t line, int column) const {
    if (column < 0 || column >= lineLength_) return kColNone;
    return KindsOf(s, line)[column];
}

int CDumpLineLayout::ByteIndex(const DumpState& s, std::int64_t line, int column, bool* inText) const {
    const auto& k = KindsOf(s, line);
    int starts = 0, texts = 0;
    for (int c = 0; c <= column && c < lineLength_; ++c) {
        starts += IsStart(k[c]);
        texts += IsText(k[c]);
    }
    if (inText) *inText = texts > 0;
    return texts > 0 ? texts - 1 : starts - 1;
}

int CDumpLineLayout::EndByteIndex(const DumpState& s, std::int64_t line, int column, bool* inText) const {
    const auto& k = KindsOf(s, line);
    int ends = 0, texts = 0;
    for (int c = 0; c <= column && c < lineLength_; ++c) {
        ends += IsEnd(k[c]);
        texts += IsText(k[c]);
    }
    if (inText) *inText = texts > 0;
    return texts > 0 ? texts - 1 : ends;
}

bool CDumpLineLayout::InTextPart(const DumpState& s, std::int64_t line, int column) const {
    bool text = false;
    ByteIndex(s, line, column, &text);
    return text;
}

int CDumpLineLayout::ColumnOfByte(const DumpState& s, std::int64_t line, int index, bool text) const {
    const auto& k = KindsOf(s, line);
    const bool ends = !text && s.HexSelection();
    int n = 0;
    for (int c = 0; c < lineLength_; ++c) {
        const bool hit = text ? IsText(k[c]) : ends ? IsEnd(k[c]) : IsStart(k[c]);
        if (hit && n++ == index) return c;
    }
    return -1;
}

int CDumpLineLayout::ColumnOfKind(const DumpState& s, std::int64_t line, int kind) const {
    const auto& k = KindsOf(s, line);
    for (int c = 0; c < lineLength_; ++c)
        if (k[c] == kind) return c;
    return -1;
}

std::int64_t CDumpLineLayout::CaretAddress(const DumpState& s) const {
    return s.caretLine * s.bytesPerRow + ByteIndex(s, s.caretLine, s.caretColumn);
}

std::int64_t CDumpLineLayout::CaretBoundary(const DumpState& s) const {
    return s.caretLine * s.bytesPerRow + EndByteIndex(s, s.caretLine, s.caretColumn);
}

bool CDumpLineLayout::FindRight(const DumpState& s, std::int64_t line, int from, int r, int step,
                                int& found) const {
    for (int c = from + 1; c < lineLength_; ++c)
        if (Matches(kNext[r][Kind(s, line, c)], step)) {
            found = c;
            return true;
        }
    return false;
}

void CDumpLineLayout::MoveRight(DumpState& s, int step) const {
    if (lineLength_ == 0 || s.RowCount() == 0) return;
    const int r = Kind(s, s.caretLine, s.caretColumn);
    std::int64_t line = s.caretLine;
    int column = s.caretColumn;
    if ((r == kColHexEnd || r == kColTextEnd) && line < s.RowCount() - 1) {
        ++line;
        column = 0;
        // Column 0 itself may be the stop on the next row.
        if (Matches(kNext[r][Kind(s, line, 0)], step)) {
            s.caretLine = line;
            s.caretColumn = 0;
            return;
        }
    }
    int found = 0;
    if (FindRight(s, line, column, r, step, found)) {
        s.caretLine = line;
        s.caretColumn = found;
    }
}

void CDumpLineLayout::MoveLeft(DumpState& s, int step) const {
    if (lineLength_ == 0 || s.RowCount() == 0) return;
    const int r = Kind(s, s.caretLine, s.caretColumn);
    if (r == kColFirstGroup || r == kColTextFirst) {
        if (s.caretLine <= 0) return;
        --s.caretLine;
        s.caretColumn = lineLength_ - 1;
    }
    for (int c = s.caretColumn - 1; c >= 1; --c)
        if (Matches(kPrev[r][Kind(s, s.caretLine, c)], step)) {
            s.caretColumn = c;
            return;
        }
}

void CDumpLineLayout::SetCaret(DumpState& s, std::int64_t line, int column) const {
    const std::int64_t rows = s.RowCount();
    if (rows == 0 || lineLength_ == 0) {
        s.caretLine = 0;
        s.caretColumn = 1;
        return;
    }
    if (line != -1 || column != -1) {
        s.caretLine = std::clamp<std::int64_t>(line, 0, rows - 1);
        s.caretColumn = std::clamp(column, 0, lineLength_ - 1);
    }
    s.caretLine = std::clamp<std::int64_t>(s.caretLine, 0, rows - 1);
    s.caretColumn = std::clamp(s.caretColumn, 0, lineLength_ - 1);
    if (s.HexSelection() &&
        (s.selAnchor < s.selEnd || (s.selAnchor == s.selEnd && s.stepType == kStepPrevious)))
        s.stepType = kStepBoundary;
    const int k = Kind(s, s.caretLine, s.caretColumn);
    const bool stop =
        s.stepType == kStepBoundary
            ? (k == kColFirstGroup || k == kColByte || k == kColGroupEnd || k == kColHexEnd)
            : (k == kColFirstGroup || k == kColGroup || k == kColByte || k == kColHexEnd || IsText(k));
    if (!stop) MoveLeft(s, s.stepType);
}

void CDumpLineLayout::KeyUp(DumpState& s) const {
    if (s.caretLine > 0) {
        --s.caretLine;
        s.stepType = kStepNextByte;
        SetCaret(s, -1, -1);
    }
}

void CDumpLineLayout::KeyDown(DumpState& s) const {
    if (s.caretLine + 1 < s.RowCount()) {
        ++s.caretLine;
        s.stepType = kStepPrevious;
        SetCaret(s, -1, -1);
    }
}

void CDumpLineLayout::KeyPageUp(DumpState& s) const {
    s.caretLine = std::max<std::int64_t>(0, s.caretLine - std::max(0, s.pageLines - 1));
    s.stepType = kStepPrevious;
    SetCaret(s, -1, -1);
}

void CDumpLineLayout::KeyPageDown(DumpState& s) const {
    s.caretLine = std::min<std::int64_t>(std::max<std::int64_t>(0, s.RowCount() - 1),
                                         s.caretLine + std::max(0, s.pageLines - 1));
    s.stepType = kStepPrevious;
    SetCaret(s, -1, -1);
}

void CDumpLineLayout::KeyHome(DumpState& s) const {
    const bool text = InTextPart(s, s.caretLine, s.caretColumn);
    const int c = ColumnOfKind(s, s.caretLine, text ? kColTextFirst : kColFirstGroup);
    if (c >= 0) s.caretColumn = c;
}

void CDumpLineLayout::KeyEnd(DumpState& s) const {
    const bool text = InTextPart(s, s.caretLine, s.caretColumn);
    const int c = ColumnOfKind(s, s.caretLine, text ? kColTextEnd : kColHexEnd);
    if (c >= 0) s.caretColumn = c;
}

void CDumpLineLayout::KeyCtrlHome(DumpState& s) const {
    s.caretLine = 0;
    s.caretColumn = 1;
}

void CDumpLineLayout::KeyCtrlEnd(DumpState& s) const {
    const std::int64_t rows = s.RowCount();
    if (rows == 0) return;
    s.caretLine = rows - 1;
    // The last row may hold fewer bytes: take its last one.
    int index = s.bytesPerRow - 1;
    int c = -1;
    while (index >= 0 && (c = ColumnOfByte(s, s.caretLine, index, false)) < 0)
        --index;
    if (c >= 0) s.caretColumn = c;
    KeyRight(s);
}

void CDumpLineLayout::KeyLeft(DumpState& s) const {
    s.stepType = s.HexSelection() && s.selEnd > s.selAnchor ? kStepBoundary : kStepPrevious;
    MoveLeft(s, s.stepType);
}

void CDumpLineLayout::KeyRight(DumpState& s) const {
    s.stepType = s.HexSelection() && s.selAnchor <= s.selEnd ? kStepBoundary : kStepNextByte;
    MoveRight(s, s.stepType);
}

void CDumpLineLayout::KeyTab(DumpState& s) const {
    bool text = false;
    const int index = ByteIndex(s, s.caretLine, s.caretColumn, &text);
    int c = ColumnOfByte(s, s.caretLine, std::max(0, index), !text);
    if (c < 0) c = ColumnOfKind(s, s.caretLine, text ? kColHexEnd : kColTextEnd);
    if (c >= 0) s.caretColumn = c;
}

void CDumpLineLayout::AfterTyped(DumpState& s) const {
    if (!s.stayAfterModify || s.editState == 1) {
        if (Kind(s, s.caretLine, s.caretColumn) == kColHexEnd) MoveRight(s, kStepNextByte);
        s.stepType = s.mode == kModeBit ? kStepNextByte : kStepNextDigit;
        MoveRight(s, s.stepType);
    } else {
        s.stepType = kStepPrevious;
        SetCaret(s, -1, -1);
    }
}

bool CDumpLineLayout::IsMoveKey(int vk) {
    switch (vk) {
    case VK_TAB:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return true;
    default:
        return false;
    }
}

bool CDumpLineLayout::MoveKey(DumpState& s, int vk, bool ctrl) const {
    switch (vk) {
    case VK_TAB:
        KeyTab(s);
        return true;
    case VK_PRIOR:
        KeyPageUp(s);
        return true;
    case VK_NEXT:
        KeyPageDown(s);
        return true;
    case VK_END:
        ctrl ? KeyCtrlEnd(s) : KeyEnd(s);
        return true;
    case VK_HOME:
        ctrl ? KeyCtrlHome(s) : KeyHome(s);
        return true;
    case VK_LEFT:
        KeyLeft(s);
        return true;
    case VK_UP:
        KeyUp(s);
        return true;
    case VK_RIGHT:
        KeyRight(s);
        return true;
    case VK_DOWN:
        KeyDown(s);
        return true;
    default:
        return false;
    }
}

bool CDumpLineLayout::TypeKey(DumpState& s, const CDumpPageModel& model, int vk, bool ctrl,
                              bool shift) const {
    if (s.mode == kModeDisasm || s.RowCount() == 0) return false;
    const std::int64_t boundary = CaretBoundary(s);
    // Past the end of the space (the blank after the last row's bytes) nothing is entered.
    if (boundary < 0 || boundary > s.EndAddress()) return false;
    if (s.mode == kModeFile && !s.hasImage) return false;
    std::uint8_t b = 0;
    model.GetByte(boundary, b);
    if (s.mode == kModeBit) {
        if (vk != '0' && vk != '1') return false;
        s.editByte = vk == '1' ? 1 : 0;
        s.editState = 2;
    } else if (!InTextPart(s, s.caretLine, s.caretColumn)) {
        int digit = -1;
        if (vk >= '0' && vk <= '9') digit = vk - '0';
        if (vk >= 0x60 && vk <= 0x69) digit = vk - 0x60;
        if (vk >= 'A' && vk <= 'F') digit = vk - 'A' + 10;
        if (digit < 0) return false;
        if (s.editState == 1 && s.editAddress == boundary) {
            s.editByte = static_cast<std::uint8_t>((s.editByte & 0xF0) | digit);
            s.editState = 2;
        } else {
            s.editByte = static_cast<std::uint8_t>(digit * 16 + (b % 16));
            s.editState = 1;
        }
    } else {
        if (shift || ctrl) return false;
        const bool letter = vk >= 'A' && vk <= 'Z';
        const bool digit = vk >= '0' && vk <= '9';
        if (!letter && !digit) return false;
        s.editByte = static_cast<std::uint8_t>(vk);
        s.editState = 2;
    }
    s.editAddress = boundary;
    s.keyConsumed = true;
    AfterTyped(s);
    return true;
}

void CDumpLineLayout::CellMarks(const DumpState& s, const CDumpPageModel& model, std::int64_t line,
                                std::vector<std::uint16_t>& marks) const {
    marks.assign(lineLength_, kMarkNormal);
    const std::int64_t rowStart = line * s.bytesPerRow;
    const std::int64_t end = s.EndAddress();
    // One pass: the byte index of each column, counted as ByteIndex counts it.
    const auto& k = KindsOf(s, line);
    int starts = 0, texts = 0;
    for (int c = 0; c < lineLength_; ++c) {
        starts += IsStart(k[c]);
        texts += IsText(k[c]);
        const int index = texts > 0 ? texts - 1 : starts - 1;
        const std::int64_t address = rowStart + index;
        if (index >= 0 && index < s.bytesPerRow && address <= end && model.IsChanged(address))
            marks[c] = kMarkChanged;
    }
    std::int64_t low = 0, high = 0;
    if (!s.SelectionRange(low, high)) return;
    const std::int64_t a = std::max(low, rowStart);
    const std::int64_t b = std::min(high, rowStart + s.bytesPerRow);
    if (a >= b) return;
    const bool text = s.selKind == kSelectText;
    int from = -1, to = -1;
    const int first = static_cast<int>(a - rowStart);
    const int lastByte = static_cast<int>(b - 1 - rowStart);
    int n = 0, m = 0;
    for (int c = 0; c < lineLength_; ++c) {
        if (text) {
            if (IsText(k[c])) {
                if (n == first) from = c;
                if (n == lastByte + 1) to = c;
                ++n;
            }
        } else {
            if (IsStart(k[c]) && n++ == first) from = c;
            if (IsEnd(k[c]) && m++ == lastByte) to = c;
        }
    }
    if (from < 0) return;
    if (to < 0) to = lineLength_;
    for (int c = from; c < to; ++c)
        marks[c] = kMarkSelected;
}

// ---------------------------------------------------------------- disassembly lines

namespace {
bool HasEntry(const DumpState& s, std::int64_t index) {
    return index >= 0 && index < static_cast<std::int64_t>(s.lines.size()) &&
           s.lines[index].kind != kLineEmpty;
}
} // namespace

void DisasmKeyUp(DumpState& s) {
    if (s.caretLine > 0)
        --s.caretLine;
    else
        --s.firstVisible;
}

void DisasmKeyDown(DumpState& s) {
    if (!HasEntry(s, s.firstVisible + s.caretLine + 1)) return;
    ++s.caretLine;
    const int limit = std::max(0, s.pageLines - 2);
    if (s.caretLine > limit) {
        s.caretLine = limit;
        ++s.firstVisible;
    }
}

void DisasmKeyPageUp(DumpState& s) {
    const int step = std::max(0, s.pageLines - 2);
    if (s.firstVisible > step) {
        s.firstVisible -= step;
    } else if (HasEntry(s, s.firstVisible)) {
        s.topAddress = std::max<std::int64_t>(0, s.lines[s.firstVisible].address - step);
        s.firstVisible = 0;
    }
}

void DisasmKeyPageDown(DumpState& s) {
    const int step = std::max(0, s.pageLines - 2);
    const std::int64_t n = static_cast<std::int64_t>(s.lines.size()) - s.firstVisible - s.pageLines + 2;
    if (n > step) {
        s.firstVisible += step;
    } else if (HasEntry(s, s.firstVisible + step)) {
        s.topAddress = s.lines[s.firstVisible + step].address;
        s.firstVisible = 0;
    }
}

void DisasmKeyCtrlHome(DumpState& s) {
    s.caretLine = 0;
    s.topAddress = 0;
    s.firstVisible = 0;
}

void DisasmKeyCtrlEnd(DumpState& s) {
    s.caretLine = 0;
    s.topAddress = s.EndAddress();
    s.firstVisible = 0;
}

bool DisasmMoveKey(DumpState& s, int vk, bool ctrl) {
    switch (vk) {
    case VK_UP:
        DisasmKeyUp(s);
        return true;
    case VK_DOWN:
        DisasmKeyDown(s);
        return true;
    case VK_PRIOR:
        DisasmKeyPageUp(s);
        return true;
    case VK_NEXT:
        DisasmKeyPageDown(s);
        return true;
    case VK_HOME:
        if (ctrl) DisasmKeyCtrlHome(s);
        return true;
    case VK_END:
        if (ctrl) DisasmKeyCtrlEnd(s);
        return true;
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
        return true;
    default:
        return false;
    }
}

} // namespace kiv::memview
