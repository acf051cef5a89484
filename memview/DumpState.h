#pragma once
// The state of one memory or disassembly control: what the page model, the
// line layout and the memory operations read and change. Plain data, no Qt.
#include "abi/MessageRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiv::memview {

enum DumpMode { kModeNone = 0, kModeDump = 1, kModeBit = 2, kModeFile = 3, kModeDisasm = 4 };
enum DisplayWidth { kWidthByte = 0, kWidthWord = 1, kWidthDword = 2 };
enum StepType { kStepNextByte = 1, kStepNextDigit = 2, kStepBoundary = 3, kStepPrevious = 5 };
enum SelectionKind { kSelectNone = 0, kSelectHex = 1, kSelectText = 2 };
enum DisasmLineKind { kLineEmpty = 0, kLineInstruction = 1, kLineSource = 2 };

// The binary-file mode holds the whole file in memory: it shows files up to
// this size and refuses larger ones.
inline constexpr std::int64_t kMaxBinaryFileSize = std::int64_t(16) << 20;

// Reads a regular file of at most kMaxBinaryFileSize bytes whole into image.
// False when it cannot be read, is no regular file or is larger (then
// *tooLarge is set and nothing is read).
bool ReadBinaryFile(const std::string& path, std::vector<std::uint8_t>& image, bool* tooLarge = nullptr);

// Text fields of the descriptors are outside input: read them within their size.
std::string FieldText(const char* field, std::size_t size);
template <std::size_t N> std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

struct DisasmLine {
    int kind = kLineEmpty;
    std::int64_t address = 0;
    int line = 0; // source line, 0-based as the editor counts
};

struct DumpState {
    int mode = kModeNone;
    int displayWidth = kWidthByte;
    int bytesPerRow = 16;
    int textPart = 0;
    std::int64_t topAddress = 0;
    std::int64_t caretLine = 0; // dump modes: absolute row; disassembly: index in the visible page
    int caretColumn = 1;
    int stepType = kStepNextByte;
    int pageLines = 0;
    std::int64_t firstVisible = 0; // disassembly: page entry on the first screen line
    int sourceDisplay = 0;
    std::vector<DisasmLine> lines; // disassembly page, as long as the page needs
    std::vector<std::string> texts;
    _MemoryItem memory{};
    _DisasmItem disasm{};
    std::vector<std::uint8_t> image; // binary-file mode
    bool hasImage = false;           // false: the file could not be opened
    std::uint8_t editByte = 0;
    std::int64_t editAddress = -1;
    int editState = 0; // 0 none, 1 first digit typed, 2 complete
    int selKind = kSelectNone;
    std::int64_t selAnchor = -1;
    std::int64_t selEnd = -1;
    bool keyConsumed = false;
    bool stayAfterModify = false;
    bool mouseDown = false;

    // The last address of the shown space; -1 when it has none (an empty file).
    std::int64_t EndAddress() const;
    // Number of rows of the dump modes (0 for an empty space).
    std::int64_t RowCount() const;
    // Address-format code (0-3; anything else counts as 1) and head width.
    int AddressFormat() const;
    int HeadChars() const;
    bool HexSelection() const { return selKind == kSelectHex; }
    // Selection range [low, high); false without a selection.
    bool SelectionRange(std::int64_t& low, std::int64_t& high) const;
    void Reset();
    void ClearEdit() {
        editByte = 0;
        editAddress = -1;
        editState = 0;
    }
};

} // namespace kiv::memview
