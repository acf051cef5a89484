#pragma once
// Pass 2: relocates and fixes up every taken module's content and debug
// records into the absolute module, and lists symbols and lines in the map.
#include "tools/linker/LinkCommand.h"
#include "tools/linker/LinkMap.h"
#include "tools/linker/LinkMessages.h"
#include "tools/linker/LinkTables.h"

#include <cstdint>
#include <string>
#include <vector>

namespace omf51 {
struct FixupEntry;
}

namespace qlk {

class Pass2Writer {
  public:
    Pass2Writer(const LinkCommand& command, const LinkTables& tables, MessageLog& log, LinkMap& map,
                std::string& out)
        : command_(command), tables_(tables), log_(log), map_(map), out_(out) {}

    void WriteHeader(const std::string& moduleName);
    void WriteModule(int moduleIndex);
    void WriteEnd(const std::string& moduleName);

  private:
    bool CopyDebug() const { return command_.debugSymbols || command_.debugPublics || command_.debugLines; }
    void Emit(const std::vector<uint8_t>& record) {
        out_.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    void ApplyFixup(int moduleIndex, const std::string& segmentName, uint16_t contentOffset, uint32_t address,
                    std::vector<uint8_t>& data, const omf51::FixupEntry& fixup);
    // Returns false when the record should be dropped.
    bool RelocateDebug(int moduleIndex, uint8_t recordType, const std::vector<uint8_t>& contents,
                       std::vector<uint8_t>& framed);
    uint32_t PartBase(const LinkModule& module, uint8_t segment, bool* placed = nullptr) const;

    const LinkCommand& command_;
    const LinkTables& tables_;
    MessageLog& log_;
    LinkMap& map_;
    std::string& out_;
};

} // namespace qlk
