#pragma once
// What each character column of a dump row means, and how the caret moves
// from column to column in the dump, bit and binary-file modes; the line
// movements of the disassembly mode; which key moves the caret and which
// enters data, as the control passes its keys on.
#include "memview/DumpState.h"
#include "platform/core/VirtualKeys.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kiv::memview {

class CDumpPageModel;

// Column kinds.
enum ColumnKind {
    kColNone = 0,       // no caret stop
    kColFirstGroup = 1, // first digit of the row's first group
    kColGroup = 2,      // first digit of a later group
    kColByte = 3,       // first digit of a later byte inside a group
    kColSecond = 4,     // second digit of a byte
    kColGroupEnd = 5,   // blank after a group
    kColHexEnd = 6,     // blank after the last group
    kColTextFirst = 7,  // first character of the text part
    kColTextEnd = 8,    // after the last character of the text part
    kColText = 9,       // further characters of the text part
};

// Cell marks (also the colour table's keys).
enum Mark : std::uint16_t {
    kMarkNormal = 1,
    kMarkHead = 2,
    kMarkChanged = 4,
    kMarkSelected = 8,
    kMarkSource = 0x10,
    kMarkPc = 0x40,
    kMarkCaret = 0x80,
    kMarkBreakpoint = 0x100,
};

class CDumpLineLayout {
  public:
    static constexpr int kMaxColumns = 128;

    // Rebuilds both kind tables for the state's mode, width and space.
    void Build(const DumpState& s);

    int LineLength() const { return lineLength_; }
    int UnitCount() const { return unitCount_; }
    int Kind(const DumpState& s, std::int64_t line, int column) const;

    // Byte index of a column counted from the start kinds; *inText tells the part.
    int ByteIndex(const DumpState& s, std::int64_t line, int column, bool* inText = nullptr) const;
    // The same counted from the end kinds (the moving end of a selection).
    int EndByteIndex(const DumpState& s, std::int64_t line, int column, bool* inText = nullptr) const;
    // Column of a byte index in one part, -1 when the row has none.
    int ColumnOfByte(const DumpState& s, std::int64_t line, int index, bool text) const;
    // The first column of the row with the kind, -1 when there is none.
    int ColumnOfKind(const DumpState& s, std::int64_t line, int kind) const;
    bool InTextPart(const DumpState& s, std::int64_t line, int column) const;

    std::int64_t CaretAddress(const DumpState& s) const;
    std::int64_t CaretBoundary(const DumpState& s) const;

    void MoveRight(DumpState& s, int step) const;
    void MoveLeft(DumpState& s, int step) const;
    // Places the caret at (line, column), clamped, then moves it onto a stop;
    // (-1, -1) only validates where it is.
    void SetCaret(DumpState& s, std::int64_t line, int column) const;

    // Keys of the dump modes.
    void KeyUp(DumpState& s) const;
    void KeyDown(DumpState& s) const;
    void KeyPageUp(DumpState& s) const;
    void KeyPageDown(DumpState& s) const;
    void KeyHome(DumpState& s) const;
    void KeyEnd(DumpState& s) const;
    void KeyCtrlHome(DumpState& s) const;
    void KeyCtrlEnd(DumpState& s) const;
    void KeyLeft(DumpState& s) const;
    void KeyRight(DumpState& s) const;
    void KeyTab(DumpState& s) const;
    // Moves on after a typed digit or character.
    void AfterTyped(DumpState& s) const;
    // A caret key of the dump and bit modes (Tab, the arrows, Home, End,
    // Page Up and Down, Ctrl+Home and Ctrl+End) moves the caret: true.
    // Other keys are left to the caller.
    bool MoveKey(DumpState& s, int vk, bool ctrl) const;
    // True for the keys MoveKey takes.
    static bool IsMoveKey(int vk);
    // A key typed at the caret's byte: a hexadecimal digit in the digits, a
    // letter or digit in the text part, 0 or 1 in the bit mode, starts or
    // completes the byte being entered (the model holds the bytes). True
    // when the key was entered.
    bool TypeKey(DumpState& s, const CDumpPageModel& model, int vk, bool ctrl, bool shift) const;

    // Marks of each cell of a row (LineLength entries).
    void CellMarks(const DumpState& s, const CDumpPageModel& model, std::int64_t line,
                   std::vector<std::uint16_t>& marks) const;

  private:
    void BuildRow(const DumpState& s, int shown, std::array<std::uint8_t, kMaxColumns>& kinds) const;
    const std::array<std::uint8_t, kMaxColumns>& KindsOf(const DumpState& s, std::int64_t line) const;
    bool FindRight(const DumpState& s, std::int64_t line, int from, int r, int step, int& found) const;

    int lineLength_ = 0;
    int unitCount_ = 0;
    std::array<std::uint8_t, kMaxColumns> normal_{};
    std::array<std::uint8_t, kMaxColumns> last_{};
};

// Disassembly line movements (the page is rebuilt by the page model).
void DisasmKeyUp(DumpState& s);
void DisasmKeyDown(DumpState& s);
void DisasmKeyPageUp(DumpState& s);
void DisasmKeyPageDown(DumpState& s);
void DisasmKeyCtrlHome(DumpState& s);
void DisasmKeyCtrlEnd(DumpState& s);
// A key of the disassembly mode: true for the keys that count as moves (the
// arrows, pages, Ctrl+Home and Ctrl+End move; Tab, Left, Right and a plain
// Home or End move nothing); other keys are left to the caller.
bool DisasmMoveKey(DumpState& s, int vk, bool ctrl);

} // namespace kiv::memview
