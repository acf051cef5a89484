#pragma once
// Reader of a linked absolute OMF-51 file for the debug-table converter: it
// loads the file whole, walks its records (framed by the omf51 record layer)
// with checksum checking, and a pre-scan counts per module what the
// converter needs room for.
//
// Module rule, shared with the converter: a module runs from its scope record
// of block type 0 to the next such record or the module-end record (04H);
// everything in between, also what a linker places after the module's
// scope-end record, belongs to it.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/omf51/OmfFrame.h"

// OMF-51 record types that only Keil's linker writes.
enum : std::uint8_t {
    OMF_TYPE_DEFINITIONS = 0x20,
    OMF_EXTENDED_DEBUG_ITEMS = 0x22,
    OMF_BANK_INFORMATION = 0x2E,
};

class CKeilOmfReader {
  public:
    // Per-module counts; entry 0 counts what lies outside any module.
    struct ModuleStatistics {
        int lastLine = 0; // the largest line number of the module's line items
        int contentRecords = 0;
        int contentBytes = 0; // length + 1 per content record: its size in a code block
        int scopes = 0;
        int localSymbols = 0;
        int segmentSymbols = 0;
    };

    CKeilOmfReader();
    virtual ~CKeilOmfReader();
    CKeilOmfReader(const CKeilOmfReader&) = delete;
    CKeilOmfReader& operator=(const CKeilOmfReader&) = delete;

    // Reads the file named by m_szFilePath whole; 0 when it is missing or
    // cannot be read, else 1.
    int Load();
    // Takes the record at the read position as the current record and moves
    // past it; 0 when nothing (or only a damaged frame) is left to read.
    int NextRecord();
    // 1 when the bytes of the current record sum to 0 modulo 256.
    int CheckRecord() const;
    // Updates the counts from the current record; 0 when there is none.
    int CountRecord();
    // Load, then count every record; 0 when loading fails, a record fails its
    // checksum or a record's frame runs past the end of the file.
    int Prescan();
    // Statistics entry of the current module (0 outside modules).
    int StatisticsIndex(bool perModule) const;

    void SetFilePath(const char* path);
    const char* GetFilePath() const { return m_szFilePath; }

    int m_bBanked = 0;
    int m_nBankCount = 0;
    int m_nModuleCount = 0;
    int m_nPublicCount = 0;
    int m_nCodeLow = 0;
    int m_nCodeHigh = 0;
    int m_nBankLow = -1;
    int m_nBankHigh = 0;
    std::vector<std::uint8_t> m_bankUsed;       // one flag per code bank seen in a bank scope
    std::vector<ModuleStatistics> m_statistics; // entry 0 and one per module

  protected:
    // Rewinds to the first record.
    void Rewind();
    const omf51::Record& CurrentRecord() const { return m_record; }
    bool HasRecord() const { return m_bHasRecord; }
    // Set when the walk stopped at a frame that does not fit the file.
    bool FrameDamaged() const { return m_bFrameDamaged; }
    std::uint8_t RecordType() const { return m_record.type; }
    const std::vector<std::uint8_t>& FileBuffer() const { return m_file; }

    char m_szFilePath[260] = {};
    std::vector<std::uint8_t> m_file; // the whole file and one zero byte
    std::size_t m_nFileLength = 0;
    omf51::Record m_record;
    std::size_t m_nReadPosition = 0;
    int m_bEndReached = 0;
    int m_bInsideModule = 0;

  private:
    bool m_bHasRecord = false;
    bool m_bFrameDamaged = false;
};
