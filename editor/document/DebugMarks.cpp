// Code marks from the loaded debug table. Every offset followed inside the
// image is checked against its size, so a damaged table marks nothing.
#include <algorithm>
#include <cstring>

#include "abi/MessageRecords.h"
#include "editor/document/KivEditorDoc.h"
#include "editor/engine/LineState.h"

using namespace kiv::editor;

namespace {
constexpr std::size_t kBankDirectoryField = 128;
constexpr std::size_t kModuleDirectoryField = 132;
constexpr std::size_t kModuleSourceAt = 32;
constexpr std::size_t kModuleLineTableField = 288;
constexpr std::size_t kBankEntrySize = 12;
constexpr std::size_t kMapEntrySize = 7;

struct Image {
    const unsigned char* data;
    std::size_t size;
    bool Fits(std::uint64_t at, std::uint64_t n) const { return data && at <= size && n <= size - at; }
    bool U8(std::uint64_t at, std::uint8_t& v) const {
        if (!Fits(at, 1)) return false;
        v = data[at];
        return true;
    }
    bool U32(std::uint64_t at, std::uint32_t& v) const {
        if (!Fits(at, 4)) return false;
        v = std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
            std::uint32_t(data[at + 3]) << 24;
        return true;
    }
    int ModuleCount() const {
        std::uint32_t dir;
        std::uint8_t n;
        return U32(kModuleDirectoryField, dir) && U8(dir, n) ? n : 0;
    }
    bool ModuleRecord(int m, std::uint32_t& at) const {
        std::uint32_t dir;
        return m >= 0 && m < ModuleCount() && U32(kModuleDirectoryField, dir) &&
               U32(std::uint64_t(dir) + 1 + std::uint64_t(m) * 4, at);
    }
    std::string Source(int m) const {
        std::uint32_t at;
        if (!ModuleRecord(m, at) || !Fits(std::uint64_t(at) + kModuleSourceAt, 1)) return {};
        std::size_t start = at + kModuleSourceAt;
        std::size_t n = std::min<std::size_t>(256, size - start);
        return std::string(reinterpret_cast<const char*>(data + start),
                           strnlen(reinterpret_cast<const char*>(data + start), n));
    }
};

std::string SlashPath(std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}
} // namespace

int CKivEditorDoc::GetModuleId(const unsigned char* table, std::size_t size, const std::string& path) {
    Image image{table, size};
    const std::string want = SlashPath(path);
    for (int m = 0; m < image.ModuleCount(); ++m)
        if (EqualsNoCase(SlashPath(image.Source(m)), want)) return m;
    return -1;
}

bool CKivEditorDoc::GetLineFromAddresLines(const unsigned char* table, std::size_t size, int bank,
                                           int address, int* moduleId, int* line) {
    Image image{table, size};
    std::uint32_t dir, first, last, map, lineIndex;
    std::uint8_t count, module;
    if (!image.U32(kBankDirectoryField, dir) || !image.U8(dir, count)) return false;
    if (bank < 0 || bank >= count || address < 0) return false;
    std::uint64_t entry = std::uint64_t(dir) + 1 + std::uint64_t(bank) * kBankEntrySize;
    if (!image.U32(entry, first) || !image.U32(entry + 4, last) || !image.U32(entry + 8, map)) return false;
    if (std::uint32_t(address) < first || std::uint32_t(address) > last) return false;
    std::uint64_t at = std::uint64_t(map) + std::uint64_t(std::uint32_t(address) - first) * kMapEntrySize;
    if (!image.U8(at, module) || !image.U32(at + 1, lineIndex)) return false;
    if (moduleId) *moduleId = module;
    if (line) *line = static_cast<int>(lineIndex);
    return lineIndex != 0xFFFFFFFFu;
}

bool CKivEditorDoc::IsValidLine(const unsigned char* table, std::size_t size, int bank, int address,
                                int moduleId, int line) {
    int m, l;
    return GetLineFromAddresLines(table, size, bank, address, &m, &l) && m == moduleId && l == line;
}

void CKivEditorDoc::LoadLineAddrTable(const unsigned char* table, std::size_t size, int moduleId) {
    Image image{table, size};
    std::uint32_t record, lines, count;
    if (!image.ModuleRecord(moduleId, record) ||
        !image.U32(std::uint64_t(record) + kModuleLineTableField, lines) || !image.U32(lines, count))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t at = std::uint64_t(lines) + 4 + std::uint64_t(i) * 4;
        if (!image.Fits(at, 4)) break;
        if (static_cast<int>(i) > m_EditBuffer.GetLastLine()) break; // the file was shortened after the build
        std::uint8_t flag = table[at], bank = table[at + 1];
        int address = table[at + 2] | (table[at + 3] << 8);
        if (!flag || !IsValidLine(table, size, bank, address, moduleId, static_cast<int>(i))) continue;
        if (EDITLINEINFO* info = GetLineInfo(static_cast<int>(i))) {
            info->wMarkState |= HasCode;
            info->nBank = bank;
            info->nAddress = static_cast<std::uint32_t>(address);
        }
    }
}

void CKivEditorDoc::LoadFormatData(const std::string& path) {
    if (!m_bInProject) return;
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
    for (char c : text)
        expanded += c == '\t' ? std::string("    ") : std::string(1, c);
    if (expanded.size() + 1 + 12 >= sizeof(_SrcTextBuffer)) return;
    reply->nSize = static_cast<std::int32_t>(expanded.size() + 1 + 4);
    reply->nLine = line;
    std::memcpy(reply->szText, expanded.c_str(), expanded.size() + 1);
    reply->bFound = 1;
}
