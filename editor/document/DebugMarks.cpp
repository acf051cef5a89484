// Code marks from the loaded debug table, read through the shared reader,
// which checks every offset it follows: a damaged table marks nothing.
#include <cstring>

#include "abi/MessageRecords.h"
#include "builder/debugtable/DebugTableReader.h"
#include "editor/document/KivEditorDoc.h"
#include "editor/engine/LineState.h"

using namespace kiv::editor;

namespace {
using kiv::debugtable::DebugTableReader;

// A null table or zero size gives an empty reader, so callers need no check of their own. The span
// does not own the bytes: the table must outlive the reader's use.
DebugTableReader Reader(const unsigned char* table, std::size_t size) {
    if (!table || size == 0) return DebugTableReader();
    return DebugTableReader(std::span<const std::uint8_t>(table, size));
}
} // namespace

int CKivEditorDoc::GetModuleId(const unsigned char* table, std::size_t size, const std::string& path) {
    return Reader(table, size).FindModuleBySource(path);
}

// Returns true only when the address is the start of a line. For a mapped address inside a line it
// still fills moduleId and line but returns false; for a bank or address out of range it leaves
// both untouched. Either pointer may be null.
bool CKivEditorDoc::GetLineFromAddresLines(const unsigned char* table, std::size_t size, int bank,
                                           int address, int* moduleId, int* line) {
    DebugTableReader reader = Reader(table, size);
    kiv::debugtable::MapEntry entry;
    // Negative values are refused before the cast, since -1 would turn into the unsigned address
    // 4294967295.
    if (bank < 0 || bank >= reader.BankEntryCount() || address < 0 ||
        !reader.GetMapEntry(bank, static_cast<std::uint32_t>(address), entry))
        return false;
    if (moduleId) *moduleId = entry.module;
    if (line) *line = static_cast<int>(entry.lineIndex);
    return entry.startsLine();
}

bool CKivEditorDoc::IsValidLine(const unsigned char* table, std::size_t size, int bank, int address,
                                int moduleId, int line) {
    int m, l;
    // m and l start out unset. The left side of the && writes both before it can be true, so the
    // comparisons must stay to its right.
    return GetLineFromAddresLines(table, size, bank, address, &m, &l) && m == moduleId && l == line;
}

void CKivEditorDoc::LoadLineAddrTable(const unsigned char* table, std::size_t size, int moduleId) {
    DebugTableReader reader = Reader(table, size);
    if (moduleId < 0 || moduleId >= reader.ModuleCount()) return;
    const std::uint32_t count = reader.LineCount(moduleId);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (static_cast<int>(i) > m_EditBuffer.GetLastLine()) break; // the file was shortened after the build
        kiv::debugtable::LineEntry entry;
        if (!reader.GetLine(moduleId, i + 1, entry)) break;
        // A line is marked only when both directions agree: its record names an address, and that
        // address must map back to the start of this same line and module.
        if (!entry.hasCode ||
            !IsValidLine(table, size, entry.bank, entry.address, moduleId, static_cast<int>(i)))
            continue;
        if (EDITLINEINFO* info = GetLineInfo(static_cast<int>(i))) {
            // The bit is added with |= so that other marks on the line survive.
            info->wMarkState |= HasCode;
            info->nBank = entry.bank;
            info->nAddress = entry.address;
        }
    }
}

void CKivEditorDoc::LoadFormatData(const std::string& path) {
    if (!m_bInProject) return;
    // Clearing comes before the table check, so a project file loses its old marks even when there
    // is no table to load new ones from.
    m_EditBuffer.ClearMarks(3);
    const unsigned char* table = GetDebugTable();
    std::size_t size = GetDebugTableSize();
    if (!table || size == 0) return;
    m_nModuleId = GetModuleId(table, size, path);
    if (m_nModuleId >= 0) {
        LoadLineAddrTable(table, size, m_nModuleId);
        SetBreakPointAll(true);
    }
}

void CKivEditorDoc::EditGetSrcFileText(int bank, int address, unsigned char* buffer) {
    auto* reply = reinterpret_cast<_SrcTextBuffer*>(buffer);
    // The reply says "not found" until the last line, so each early return leaves a valid answer.
    reply->bFound = 0;
    const unsigned char* table = GetDebugTable();
    std::size_t size = GetDebugTableSize();
    int module, line;
    if (!table || !GetLineFromAddresLines(table, size, bank, address, &module, &line) ||
        module != m_nModuleId || m_nModuleId < 0)
        return;
    std::string text;
    if (!m_EditBuffer.GetLineText(line, text)) return;
    std::string expanded;
    // A tab becomes four blanks whatever its column: "a", tab, "b" gives six characters.
    for (char c : text)
        expanded += c == '\t' ? std::string("    ") : std::string(1, c);
    // Text too long for the reply is refused whole, never cut short.
    if (expanded.size() + 1 + 12 >= sizeof(_SrcTextBuffer)) return;
    reply->nSize = static_cast<std::int32_t>(expanded.size() + 1 + 4);
    reply->nLine = line;
    std::memcpy(reply->szText, expanded.c_str(), expanded.size() + 1);
    reply->bFound = 1;
}
