#pragma once
// Pass 1: reads object files and libraries into the link tables, combines
// segments by name and resolves externals against the public table.
#include "tools/linker/LinkCommand.h"
#include "tools/linker/LinkMessages.h"
#include "tools/linker/LinkTables.h"

#include <string>

namespace qlk {

struct FatalError {
    int number = 0;
    std::string file;
    std::string module;
};

class ObjectReader {
  public:
    ObjectReader(LinkCommand& command, LinkTables& tables, MessageLog& log)
        : command_(command), tables_(tables), log_(log) {}

    // Reads input file `index`. Returns 0, or a fatal error number (210, 215,
    // 218, 220, 227, 229) with its arguments in Fatal().
    int ReadFile(size_t index);
    const FatalError& Fatal() const { return fatal_; }

  private:
    int Fail(int number, const std::string& module = std::string());
    int ReadObject(size_t index);
    int ReadLibrary(size_t index);
    // Reads one module at `pos` up to its 04H record. `requested` names the
    // only module to take (empty: take any). `taken` tells whether it was.
    int ReadModule(size_t index, size_t& pos, const std::string& requested, bool& taken,
                   std::string* headerName = nullptr);
    int DefineSegments(LinkModule& module, int moduleIndex, const struct SegmentList& list);
    void Combine(int segmentIndex);
    void ResolvePending();
    bool TypesMatch(uint8_t externalType, uint8_t publicType) const;
    const std::string& FileName(int file) const {
        return command_.inputs[static_cast<size_t>(file)].displayName;
    }

    LinkCommand& command_;
    LinkTables& tables_;
    MessageLog& log_;
    FatalError fatal_;
    size_t file_ = 0;
    std::map<std::string, int> headByName_; // upper-cased name -> head part
};

} // namespace qlk
