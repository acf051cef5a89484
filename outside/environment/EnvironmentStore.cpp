/*
 * Turns the environment's records into one block of bytes and back. The block holds a magic, a
 * version, a directory of section ids and sizes, a checksum and then the raw bytes of the
 * sections. One table, kSections, drives both directions, and SectionData maps its ids to places
 * in the parameter block. Parsing checks the entire block before it changes any record, then
 * bounds the counts and ends the texts that were loaded. Reading and writing the file itself is
 * left to the caller.
 */
#include "outside/environment/EnvironmentStore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/Paths.h"

namespace kiv::env {
namespace {

// These are eight bytes without a NUL, so they are compared and copied by length. The closing CR
// LF makes a file whose line ends were converted fail the comparison.
constexpr char kMagic[8] = {'K', 'I', 'V', 'E', 'N', 'V', '\r', '\n'};

// The numbers are stored in the file, so giving an existing section another number makes stored
// files unreadable or misread.
enum SectionId : std::uint32_t {
    kEditorOption = 1,
    kGeneralOption = 2,
    kWindowOption = 3,
    kColorOption = 4,
    kDebugOption = 5,
    kListTable = 6,
    kWorkPath = 7,
    kCompileInfo = 8,
    kDriverFile = 9,
};

// One directory entry; size is in bytes.
struct Section {
    std::uint32_t id;
    std::uint32_t size;
};

// The order here is the order in which sections are written. The sizes come from the compiled
// records, so when a record changes size, files stored before the change are refused.
constexpr Section kSections[] = {
    {kEditorOption, sizeof(_EditorOption)},
    {kGeneralOption, sizeof(_GeneralOption)},
    {kWindowOption, sizeof(_WindowOption)},
    {kColorOption, sizeof(_ColorOption)},
    {kDebugOption, sizeof(_DebugOption)},
    {kListTable, sizeof(_ListTable)},
    {kWorkPath, sizeof(_WorkPath)},
    {kCompileInfo, sizeof(_CompileInfo)},
    {kDriverFile, sizeof(_SystemState::szDriverFile)},
};
constexpr std::size_t kSectionCount = std::size(kSections);

// Where section id lives in g (null when its slot is missing).
std::uint8_t* SectionData(const GLOBALDATA& g, std::uint32_t id) {
    switch (id) {
    case kEditorOption:
        return reinterpret_cast<std::uint8_t*>(g.pEditorOption);
    case kGeneralOption:
        return reinterpret_cast<std::uint8_t*>(g.pGeneralOption);
    case kWindowOption:
        return reinterpret_cast<std::uint8_t*>(g.pWindowOption);
    case kColorOption:
        return reinterpret_cast<std::uint8_t*>(g.pColorOption);
    case kDebugOption:
        return reinterpret_cast<std::uint8_t*>(g.pDebugOption);
    case kListTable:
        return reinterpret_cast<std::uint8_t*>(g.pListTable);
    case kWorkPath:
        return reinterpret_cast<std::uint8_t*>(g.pWorkPath);
    case kCompileInfo:
        return reinterpret_cast<std::uint8_t*>(g.pCompileInfo);
    case kDriverFile:
        // The name is an array inside the system state, so the null test must come before its
        // address is formed.
        return g.pSystemState ? reinterpret_cast<std::uint8_t*>(g.pSystemState->szDriverFile) : nullptr;
    default:
        return nullptr;
    }
}

// The common CRC-32, worked out bit by bit without a table. Subtracting the low bit from 0 gives a
// mask of all ones or all zeros, so the polynomial is applied only when that bit is set. The text
// "123456789" gives CBF43926H.
std::uint32_t Crc32(std::string_view data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low byte first whatever the machine's byte order: 0x12345678 becomes 78 56 34 12.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads what PutU32 wrote and moves pos on only when it succeeds.
bool GetU32(std::string_view data, std::size_t& pos, std::uint32_t& v) {
    // If pos lies past the end, the unsigned subtraction wraps to a huge number, and the second
    // test catches that case.
    if (data.size() - pos < 4 || pos > data.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(data[pos + i])) << (8 * i);
    pos += 4;
    return true;
}

// Shortens only a text that fills the whole field, which loses its last character; a text that
// already has its NUL reads the same.
template <std::size_t N> void Terminate(char (&text)[N]) {
    text[N - 1] = 0;
}

// A negative count becomes 0 and one above the limit becomes the limit, so 300 keywords turn into
// 256.
std::int32_t Clamp(std::int32_t n, std::int32_t max) {
    return std::clamp(n, 0, max);
}

// Makes a loaded record safe for readers that trust its counts and texts.
void Sanitize(GLOBALDATA& g) {
    if (g.pEditorOption) Terminate(g.pEditorOption->FontName);
    if (g.pGeneralOption) {
        Terminate(g.pGeneralOption->AsmExtendName);
        Terminate(g.pGeneralOption->CExtendName);
        Terminate(g.pGeneralOption->DockFontName);
    }
    if (g.pWindowOption) Terminate(g.pWindowOption->View_Data_Area);
    if (g.pListTable) {
        _ListTable& l = *g.pListTable;
        // Keyword entries may fill all 16 bytes; the rest are NUL-terminated texts.
        l.nCKeyword = Clamp(l.nCKeyword, 256);
        l.nAsmKeyword = Clamp(l.nAsmKeyword, 256);
        l.nPreKeyword = Clamp(l.nPreKeyword, 256);
        l.nWorkDir = Clamp(l.nWorkDir, 16);
        l.nFindText = Clamp(l.nFindText, 32);
        l.nReplaceText = Clamp(l.nReplaceText, 32);
        l.nRecentFile = Clamp(l.nRecentFile, 10);
        for (auto& t : l.szWorkDir)
            Terminate(t);
        for (auto& t : l.szFindText)
            Terminate(t);
        for (auto& t : l.szReplaceText)
            Terminate(t);
        for (auto& t : l.szRecentFile)
            Terminate(t);
    }
    if (g.pWorkPath) {
        Terminate(g.pWorkPath->szWorkDir);
        for (auto& t : g.pWorkPath->szDialogDir)
            Terminate(t);
    }
    if (g.pCompileInfo) {
        _CompileInfo& c = *g.pCompileInfo;
        Terminate(c.szCompiler);
        Terminate(c.szAssembler);
        Terminate(c.szLinker);
        Terminate(c.szIncludePath);
        Terminate(c.szLibraryPath);
        for (auto& t : c.szUserToolPath)
            Terminate(t);
    }
    if (g.pSystemState) Terminate(g.pSystemState->szDriverFile);
}

} // namespace

std::string StorePath() {
    return kiv::JoinPath(kiv::KivoraConfigDir(), "environment.dat");
}

std::string SerializeStore(const GLOBALDATA& g) {
    std::string body;
    // A missing record is written as zeros of its full size, so every store has the same layout.
    // Reading such a store where the record exists fills it with those zeros.
    for (const Section& s : kSections) {
        const std::uint8_t* p = SectionData(g, s.id);
        if (p)
            body.append(reinterpret_cast<const char*>(p), s.size);
        else
            body.append(s.size, '\0');
    }
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, kStoreVersion);
    PutU32(out, kSectionCount);
    std::string directory;
    for (const Section& s : kSections) {
        PutU32(directory, s.id);
        PutU32(directory, s.size);
    }
    out += directory;
    // The checksum covers only the section bytes. It ends a header of 8 + 4 + 4 + 9 * 8 + 4 = 92
    // bytes, and the body follows directly.
    PutU32(out, Crc32(body));
    out += body;
    return out;
}

// Returns false with g unchanged if any check fails; copying starts only after the last one.
bool ParseStore(std::string_view data, GLOBALDATA& g) {
    if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
    std::size_t pos = sizeof kMagic;
    std::uint32_t version = 0, count = 0;
    if (!GetU32(data, pos, version) || version != kStoreVersion) return false;
    if (!GetU32(data, pos, count) || count != kSectionCount) return false;

    std::vector<Section> directory;
    // A 64-bit sum, so adding up the sizes cannot wrap and match a short body by accident.
    std::uint64_t total = 0;
    bool seen[kSectionCount] = {};
    for (std::uint32_t i = 0; i < count; ++i) {
        Section s{};
        if (!GetU32(data, pos, s.id) || !GetU32(data, pos, s.size)) return false;
        auto known = std::find_if(std::begin(kSections), std::end(kSections),
                                  [&](const Section& k) { return k.id == s.id; });
        // The size must equal that of the compiled record, because the copy below writes exactly
        // that many bytes into it.
        if (known == std::end(kSections) || known->size != s.size) return false;
        std::size_t index = static_cast<std::size_t>(known - std::begin(kSections));
        // With duplicates refused and the count equal to the table's, every known section is
        // present exactly once.
        if (seen[index]) return false;
        seen[index] = true;
        directory.push_back(s);
        total += s.size;
    }
    std::uint32_t crc = 0;
    if (!GetU32(data, pos, crc)) return false;
    std::string_view body = data.substr(pos);
    // The lengths must agree exactly, so extra bytes at the end are refused as well as a cut file.
    if (body.size() != total || Crc32(body) != crc) return false;

    std::size_t offset = 0;
    // Follows the order of the stored directory, which need not be that of kSections.
    for (const Section& s : directory) {
        if (std::uint8_t* p = SectionData(g, s.id)) std::memcpy(p, body.data() + offset, s.size);
        // Moves on even when the slot is null and nothing was copied; otherwise the later sections
        // would be read from the wrong place.
        offset += s.size;
    }
    // A matching checksum shows that the bytes are as they were stored, not that the counts are in
    // range or the texts ended.
    Sanitize(g);
    return true;
}

} // namespace kiv::env
