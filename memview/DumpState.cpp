/*
 * Works out the end address, row count and selection bounds of a memory control, and loads the
 * image for its binary-file mode. The mode decides whether the end comes from the memory
 * descriptor, the disassembly descriptor or the image size, and RowCount builds on that end.
 */
#include "memview/DumpState.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"

namespace kiv::memview {

std::string FieldText(const char* field, std::size_t size) {
    // A field filled to its last byte has no terminator; strnlen then stops at size.
    return std::string(field, strnlen(field, size));
}

bool ReadBinaryFile(const std::string& path, std::vector<std::uint8_t>& image, bool* tooLarge) {
    image.clear();
    if (tooLarge) *tooLarge = false;
    // Measured before it is read (also as it is read: it may grow), and
    // never a named pipe or a device.
    std::string data;
    if (!kiv::ReadWholeFile(path, data, nullptr, kMaxBinaryFileSize)) {
        // errno is read straight after the failed call, before anything else can overwrite it.
        if (tooLarge) *tooLarge = errno == EFBIG;
        return false;
    }
    image.assign(data.begin(), data.end());
    return true;
}

std::int64_t DumpState::EndAddress() const {
    switch (mode) {
    case kModeDump:
    case kModeBit:
        return memory.nHighAddress;
    case kModeFile:
        // An empty image ends at -1 and has no rows; an unopened file ends at 0 and has one.
        return hasImage ? static_cast<std::int64_t>(image.size()) - 1 : 0;
    case kModeDisasm:
        return disasm.nHighAddress;
    default:
        return -1;
    }
}

std::int64_t DumpState::RowCount() const {
    const std::int64_t end = EndAddress();
    if (end < 0 || bytesPerRow <= 0) return 0;
    // Rounds up: end 16 with 16 bytes per row gives (16 + 1 + 15) / 16 = 2 rows.
    return (end + 1 + bytesPerRow - 1) / bytesPerRow;
}

int DumpState::AddressFormat() const {
    const int code = mode == kModeDisasm ? disasm.nAddrFormat : memory.nAddrFormat;
    return code <= 3 ? code : 1;
}

int DumpState::HeadChars() const {
    return mode == kModeDisasm ? disasm.nHeadWidth : memory.nHeadWidth;
}

bool DumpState::SelectionRange(std::int64_t& low, std::int64_t& high) const {
    if (selKind == kSelectNone || selAnchor < 0 || selEnd < 0) return false;
    low = std::min(selAnchor, selEnd);
    high = std::max(selAnchor, selEnd);
    return true;
}

// The mode, both descriptors and the image stay, as do sourceDisplay and stayAfterModify.
void DumpState::Reset() {
    displayWidth = kWidthByte;
    bytesPerRow = 16;
    caretLine = 0;
    caretColumn = 1;
    topAddress = 0;
    selKind = kSelectNone;
    selAnchor = selEnd = -1;
    ClearEdit();
    firstVisible = 0;
    lines.clear();
    texts.clear();
}

} // namespace kiv::memview
