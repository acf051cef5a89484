/*
 * Builds OMF-51 record streams in memory and fills project groups with items for the tests. The
 * record methods hand their encoded bytes to add, which appends them and returns the builder, so
 * the order of a call chain is the order of the records in the file. Nothing checks that order or
 * supplies a missing record, so a complete module needs header called first and end last.
 */
#pragma once
// Builders of small linked OMF-51 files for the build engine's tests.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shared/KivGroup.h"
#include "tools/omf51/OmfRecords.h"

namespace keiltest {

using Bytes = std::vector<std::uint8_t>;

// Appends framed records in order; bytes() is the file.
class OmfFile {
  public:
    OmfFile& header(const std::string& name = "PROG") {
        return add(omf51::encode(omf51::ModuleHeader{name, omf51::kTranslatorAbsolute}));
    }
    OmfFile& end(const std::string& name = "PROG") { return add(omf51::encode(omf51::ModuleEnd{name, 1})); }
    OmfFile& content(std::uint8_t segment, std::uint16_t address, Bytes data) {
        return add(omf51::encode(omf51::Content{segment, address, std::move(data)}));
    }
    // The bytes count up from first and wrap at 256: code(0, 3, 0xFE) stores FE FF 00.
    OmfFile& code(std::uint16_t address, std::size_t count, std::uint8_t first = 0) {
        Bytes d(count);
        for (std::size_t i = 0; i < count; ++i)
            d[i] = std::uint8_t(first + i);
        return content(0, address, d);
    }
    OmfFile& scope(std::uint8_t block, const std::string& name) {
        return add(omf51::encode(omf51::ScopeDefinition{block, name}));
    }
    OmfFile& source(const std::string& name) { return add(omf51::encode(omf51::SourceName{name})); }
    // Line items: (segment, address, line).
    OmfFile& lines(std::vector<omf51::DebugLine> items) {
        omf51::DebugItems d;
        d.itemType = omf51::kDebugLines;
        d.lines = std::move(items);
        return add(omf51::encode(d));
    }
    struct Sym {
        std::string name;
        std::uint8_t symbolType = omf51::kData;
        std::uint16_t address = 0;
        std::uint8_t typeIndex = 0;
        std::uint8_t segment = 0;
    };
    // Symbol items (item type 0 locals, 1 publics) as an extended 22H record,
    // which carries the type index at entry offset 4.
    OmfFile& symbols(std::uint8_t itemType, std::vector<Sym> syms, std::uint8_t recordType = 0x22) {
        // An entry holds the segment at offset 0, the symbol type at 1, the address at 2-3, the
        // type index at 4 and then the name, so the order of the writes below is the layout.
        omf51::RecordWriter w(recordType);
        w.u8(itemType);
        for (const Sym& s : syms)
            w.u8(s.segment).u8(s.symbolType).u16(s.address).u8(s.typeIndex).name(s.name);
        return add(w.framed());
    }
    OmfFile& typeDefinitions(const Bytes& descriptors) {
        omf51::RecordWriter w(0x20);
        w.bytes(descriptors);
        return add(w.framed());
    }
    // 2EH: bank count at record offset 4, bank area at offsets 9-12.
    OmfFile& bankInfo(std::uint8_t banks, std::uint16_t low, std::uint16_t high) {
        omf51::RecordWriter w(0x2E);
        // The contents follow a three-byte record head, so the second byte is record offset 4.
        // Four zeros fill 5-8, low lands at 9-10 and high at 11-12.
        w.u8(0).u8(banks).u8(0).u8(0).u8(0).u8(0).u16(low).u16(high);
        return add(w.framed());
    }
    OmfFile& raw(std::uint8_t type, const Bytes& contents) {
        omf51::RecordWriter w(type);
        w.bytes(contents);
        return add(w.framed());
    }
    OmfFile& add(const Bytes& record) {
        bytes_.insert(bytes_.end(), record.begin(), record.end());
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }
    // Copies by range, so zero bytes inside the records survive.
    std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

  private:
    Bytes bytes_;
};

inline KivItem ProjectItem(std::uint8_t code, const std::string& path, std::uint8_t fileType = 1) {
    KivItem it{};
    it.nCode = code;
    // A path too long for szPath is cut and still terminated.
    std::snprintf(it.szPath, sizeof it.szPath, "%s", path.c_str());
    // Code 0 gets image 1, codes 10H-1FH get 3 and the others 5.
    it.nImage = code == 0 ? 1 : (code >> 4) == 1 ? 3 : 5;
    it.nFileType = code == KIV_FILE_SOURCE ? fileType : 0;
    return it;
}

// A project whose source group holds the given full paths.
inline void FillProject(CKivGroup& g, const std::vector<std::string>& sources, std::uint8_t fileType = 1) {
    g.SetDataBuff(64);
    // The list is flat and files directly follow their group, so the sources go in before the
    // header group. Two sources give seven items.
    std::vector<KivItem> items{ProjectItem(KIV_CODE_ROOT, "demo"), ProjectItem(KIV_GROUP_SOURCE, "src")};
    for (const auto& s : sources)
        items.push_back(ProjectItem(KIV_FILE_SOURCE, s, fileType));
    items.push_back(ProjectItem(KIV_GROUP_HEADER, "hdr"));
    items.push_back(ProjectItem(KIV_GROUP_LIBRARY, "lib"));
    items.push_back(ProjectItem(KIV_GROUP_OUTPUT, "out"));
    g.AddItem(items.data(), int(items.size()));
}

} // namespace keiltest
