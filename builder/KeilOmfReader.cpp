/*
 * Loads a linked OMF-51 file into one buffer and walks it record by record, tallying what the
 * converter must reserve. Prescan drives the work: it clears the counts, loads the file, then
 * steps to each record, tests its checksum and counts it. The read position, the current record
 * and the end flag are shared state, so CheckRecord and CountRecord refer to whatever NextRecord
 * took last. Counts go to the current module's statistics entry, with entry 0 for what lies
 * outside.
 */
#include "builder/KeilOmfReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/omf51/OmfRecords.h"
#include "platform/core/FileSystem.h"

CKeilOmfReader::CKeilOmfReader() : m_statistics(1) {}

CKeilOmfReader::~CKeilOmfReader() = default;

void CKeilOmfReader::SetFilePath(const char* path) {
    std::snprintf(m_szFilePath, sizeof m_szFilePath, "%s", path ? path : "");
}

int CKeilOmfReader::Load() {
    m_file.clear();
    m_nFileLength = 0;
    // The length is already 0 here, so Rewind also marks the end as reached, and after a failed
    // load a walk stops at once.
    Rewind();
    if (!m_szFilePath[0]) return 0;
    std::FILE* f = kiv::SysFopen(m_szFilePath, "rb");
    if (!f) return 0;
    std::vector<std::uint8_t> data;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return 0;
    m_nFileLength = data.size();
    // The extra zero byte is not counted in m_nFileLength, so the record walk does not take it for
    // data.
    data.push_back(0);
    m_file = std::move(data);
    m_bEndReached = m_nFileLength == 0;
    return 1;
}

void CKeilOmfReader::Rewind() {
    m_nReadPosition = 0;
    m_bEndReached = m_nFileLength == 0;
    m_bHasRecord = false;
    m_bFrameDamaged = false;
    m_record = {};
}

int CKeilOmfReader::NextRecord() {
    m_bHasRecord = false;
    if (m_nReadPosition >= m_nFileLength) {
        m_bEndReached = 1;
        return 0;
    }
    omf51::RecordReader reader(std::span<const std::uint8_t>(m_file.data(), m_nFileLength), m_nReadPosition);
    omf51::Record rec;
    // A true result means failure. Checksums are left to CheckRecord, so a bad sum and a frame
    // that does not fit stay separate failures.
    if (reader.next(rec, /*verifyChecksum=*/false)) {
        m_bFrameDamaged = true;
        m_bEndReached = 1;
        return 0;
    }
    m_record = rec;
    m_bHasRecord = true;
    m_nReadPosition = reader.position();
    if (m_nReadPosition >= m_nFileLength) m_bEndReached = 1;
    return 1;
}

int CKeilOmfReader::CheckRecord() const {
    if (!m_bHasRecord) return 0;
    // The sum includes the record's own checksum byte: 04 01 00 FB adds up to 100H, whose low byte
    // is 0, so it passes.
    unsigned sum = 0;
    for (std::size_t i = m_record.offset; i < m_record.offset + m_record.size(); ++i)
        sum += m_file[i];
    return (sum & 0xFF) == 0 ? 1 : 0;
}

int CKeilOmfReader::StatisticsIndex(bool perModule) const {
    // m_nModuleCount doubles as the index of the latest module, since entry 0 is taken. perModule
    // selects that entry even once the inside flag is cleared.
    return (m_bInsideModule || perModule) ? m_nModuleCount : 0;
}

int CKeilOmfReader::CountRecord() {
    if (!m_bHasRecord) return 0;
    const std::uint8_t type = m_record.type;
    if (type == omf51::kModuleEnd) {
        m_bInsideModule = 0;
        return 1;
    }
    if (type < omf51::kContent || type > OMF_BANK_INFORMATION) return 1;
    omf51::FieldReader f(m_record.contents);
    const int index = StatisticsIndex(false);
    switch (type) {
    case omf51::kContent: {
        const std::uint8_t segment = f.u8();
        const std::uint16_t address = f.u16();
        if (!f.ok()) break;
        // Of 19 content bytes, 3 are segment and address and 16 are data; at address 0100H the
        // last one lies at 010FH.
        const int count = int(m_record.contents.size()) - 3; // length - 4 data bytes
        if (segment == 0 && count > 0) {
            const int last = std::min(int(address) + count - 1, 0xFFFF);
            if (last > m_nCodeHigh) m_nCodeHigh = last;
        }
        m_statistics[index].contentRecords += 1;
        m_statistics[index].contentBytes += int(m_record.contents.size()) + 2; // length + 1
        break;
    }
    case omf51::kScopeDefinition: {
        const std::uint8_t block = f.u8();
        if (!f.ok()) break;
        if (block == omf51::kScopeModuleBegin) {
            ++m_nModuleCount;
            m_statistics.emplace_back();
            m_bInsideModule = 1;
        } else if (block == omf51::kScopeDoBegin || block == omf51::kScopeProcBegin) {
            m_statistics[StatisticsIndex(true)].scopes += 1;
        } else if (block >= 16) {
            m_statistics[StatisticsIndex(true)].scopes += 1;
            // Block type 18 means bank 2: the vector grows to 3 flags, new ones 0, and the last is
            // set.
            const std::size_t bank = block - 16;
            if (m_bankUsed.size() <= bank) m_bankUsed.resize(bank + 1);
            m_bankUsed[bank] = 1;
        }
        // Block type 3 closes the module's scope only: the module itself runs
        // on to the next module begin or the module-end record.
        break;
    }
    case omf51::kDebugItems:
    case OMF_EXTENDED_DEBUG_ITEMS: {
        const std::uint8_t item = f.u8();
        ModuleStatistics& s = m_statistics[StatisticsIndex(true)];
        // The item kind is read once and holds for the whole record. A truncated item makes f.ok()
        // false, which ends the loop without counting it.
        while (f.ok() && !f.atEnd()) {
            if (item == omf51::kDebugLines) {
                f.skip(3);
                const std::uint16_t line = f.u16();
                if (f.ok() && line > s.lastLine) s.lastLine = line;
            } else if (item <= omf51::kDebugSegments) {
                f.skip(5);
                f.name();
                if (!f.ok()) break;
                if (item == omf51::kDebugLocals)
                    s.localSymbols += 1;
                else if (item == omf51::kDebugPublics)
                    m_nPublicCount += 1;
                else
                    s.segmentSymbols += 1;
            } else {
                break;
            }
        }
        break;
    }
    case OMF_BANK_INFORMATION: {
        if (m_record.contents.size() < 10) break; // offsets 4 and 9-12 of the record
        m_bBanked = 1;
        m_nBankCount = m_record.contents[1];
        m_nBankLow = m_record.contents[6] | m_record.contents[7] << 8;
        m_nBankHigh = m_record.contents[8] | m_record.contents[9] << 8;
        break;
    }
    default:
        break;
    }
    return 1;
}

int CKeilOmfReader::Prescan() {
    m_bBanked = m_nBankCount = m_nModuleCount = m_nPublicCount = 0;
    m_nCodeLow = m_nCodeHigh = m_nBankHigh = 0;
    m_nBankLow = -1;
    m_bInsideModule = 0;
    m_bankUsed.clear();
    m_statistics.assign(1, ModuleStatistics{});
    if (!Load()) return 0;
    // An empty file has the end flag set from the start, so it passes with nothing counted.
    while (!m_bEndReached) {
        if (!NextRecord()) break;
        if (!CheckRecord()) return 0;
        CountRecord();
    }
    return m_bFrameDamaged ? 0 : 1;
}
