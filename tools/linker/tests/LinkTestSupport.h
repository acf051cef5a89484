#pragma once
// Helpers for the linker tests: object modules built record by record, a
// small library writer, a scratch folder and a linker run.
#include "platform/testing/TestSupport.h"
#include "tools/linker/Linker.h"
#include "tools/omf51/OmfRecords.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qlktest {

using Bytes = std::vector<uint8_t>;

// Builds one relocatable module: 02H, 0EH, 18H, 16H, extra records, 04H.
class ObjectBuilder {
  public:
    explicit ObjectBuilder(std::string name) : name_(std::move(name)) {}

    ObjectBuilder& Segment(uint8_t number, uint8_t type, uint8_t relocation, uint16_t size, std::string name,
                           bool overlayable = false);
    ObjectBuilder& Absolute(uint8_t type, uint16_t base, uint16_t size);
    ObjectBuilder& Public(std::string name, uint8_t segment, uint8_t type, uint16_t offset);
    ObjectBuilder& External(std::string name, uint8_t type);
    ObjectBuilder& Content(uint8_t segment, uint16_t offset, Bytes data,
                           std::vector<omf51::FixupEntry> fixups = {});
    ObjectBuilder& Record(Bytes framed); // any record, placed after the definitions
    ObjectBuilder& Banks(uint8_t mask) {
        banks_ = mask;
        return *this;
    }
    ObjectBuilder& Translator(uint8_t id) {
        translator_ = id;
        return *this;
    }
    Bytes Build() const;

  private:
    std::string name_;
    uint8_t translator_ = omf51::kTranslatorRelocatable;
    uint8_t banks_ = 1;
    std::vector<omf51::SegmentDefinition> segments_;
    std::vector<omf51::PublicDefinition> publics_;
    std::vector<omf51::ExternalDefinition> externals_;
    std::vector<Bytes> body_;
};

struct LibraryMember {
    Bytes module;
    std::string name;
    std::vector<std::string> publics;
};
// A library: 2CH header, the modules, then names, locations and dictionary.
Bytes BuildLibrary(const std::vector<LibraryMember>& members);

Bytes Concat(const std::vector<Bytes>& parts);

// One fixup entry for a content record.
omf51::FixupEntry Fix(uint16_t location, uint8_t type, uint8_t block, uint8_t id, uint16_t offset);

// A fresh folder under TMPDIR that the test works in (the current folder
// while the object lives).
class ScratchFolder : public kiv::test::TempDir {
  public:
    ScratchFolder();
    ~ScratchFolder();
    void Write(const std::string& name, const Bytes& data) const;
    void WriteText(const std::string& name, const std::string& text) const;
    bool Exists(const std::string& name) const;
    // The file's contents; empty when there is none.
    Bytes Read(const std::string& name) const;
    std::string ReadText(const std::string& name) const;

  private:
    std::string previous_;
};

struct LinkRun {
    int exitCode = 0;
    std::string console;
    std::string map;
    Bytes output;
};
// Runs the linker in the current folder with `args`; reads `outputName`
// and its map when given.
LinkRun RunLinker(const std::vector<std::string>& args, const std::string& outputName = std::string());

// The absolute module's code image: address -> byte, from its content records.
std::vector<std::pair<uint16_t, uint8_t>> CodeBytes(const Bytes& absolute);

// Intel HEX text of an absolute module's content records (16-byte lines).
std::string ToIntelHex(const Bytes& absolute);

// Runs a shell-free command; returns its exit status and captures stdout.
// stdin comes from `input` (a file name) or /dev/null.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
               const std::string& input = std::string());

} // namespace qlktest

#include "tools/linker/Console.h"
namespace qlktest {
inline std::string Utf8ToGbkForTest(const std::string& s) {
    return qlk::Utf8ToGbk(s);
}
} // namespace qlktest
