/*
 * Converts a linked OMF-51 object file into Intel HEX text or raw binary images, with separate
 * files for code banks. Both writers follow the same path: create the output folder, load the
 * object whole, walk its content records through ForEachContent, gather the results in memory, and
 * write files only once the walk is over. They return 0 for success, 1 when the object cannot be
 * opened, 2 when it cannot be read or is too short, and 3 when an output has no name or cannot be
 * written; the binary writer adds 4 for data past 64 KB. The member buffers are reset on each run,
 * so one object can write repeatedly.
 */
#include "builder/KeilImageFiles.h"

#include <cstdio>
#include <span>

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/IntelHex.h"
#include "platform/core/Paths.h"
#include "shared/PathHelpers.h"
#include "tools/omf51/OmfFrame.h"

namespace {

// Loads the object file whole: 0, or the result codes 1 and 2.
int LoadObject(const char* path, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!path || !*path) return 1;
    std::FILE* f = kiv::SysFopen(kiv::misc::MemoryPath(path), "rb");
    if (!f) return 1;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    // The error flag has to be read before fclose, after which f is no longer valid. Four bytes
    // are the smallest OMF-51 record: type, two length bytes and checksum.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || out.size() < 4) return 2;
    return 0;
}

// Calls f(segment, address, data) for each content record; the walk ends at a
// record whose frame runs past the end of the file. Checksums are not checked.
template <class F> void ForEachContent(const std::vector<std::uint8_t>& file, F&& f) {
    omf51::RecordReader reader(file);
    omf51::Record rec;
    while (!reader.atEnd() && !reader.next(rec, /*verifyChecksum=*/false)) {
        // Content records (type 06H) start with a segment byte and a 16-bit address, low byte
        // first; the rest is data. Contents 00 34 12 AA mean segment 0, address 1234H, one byte
        // AAH. Shorter ones are skipped, since the three bytes are read unconditionally below.
        if (rec.type != 0x06 || rec.contents.size() < 3) continue;
        const std::uint16_t address = std::uint16_t(rec.contents[1] | rec.contents[2] << 8);
        // The callback ends the walk early by returning false.
        if (!f(rec.contents[0], address, rec.contents.subspan(3))) return;
    }
}

void CreateFolderOf(const std::string& path) {
    const std::string folder = kiv::FolderOf(path);
    if (!folder.empty()) CustomFourceCreatPath(folder.c_str());
}

} // namespace

// ---------------------------------------------------------------- HEX

CKeilHexFile::CKeilHexFile() : m_banks(kBankFiles) {}
CKeilHexFile::~CKeilHexFile() = default;

int CKeilHexFile::Write(const char* omfFile, const char* hexFile) {
    if (!hexFile || !*hexFile) return 3;
    const std::string mainPath = kiv::misc::MemoryPath(hexFile);
    CreateFolderOf(mainPath);
    if (int r = LoadObject(omfFile, m_file)) return r;
    m_main.clear();
    for (BankFile& b : m_banks)
        b = BankFile{};

    // Common code goes to the main file and to the bank files already opened; a bank opened later
    // gets it by copying m_main. For common A, bank 1 B, common C, the main file holds A C and
    // bank 1 holds A B C.
    auto common = [&](const std::string& line) {
        for (BankFile& b : m_banks)
            if (b.opened) b.text += line;
        m_main += line;
    };
    ForEachContent(m_file,
                   [&](std::uint8_t segment, std::uint16_t address, std::span<const std::uint8_t> data) {
                       std::string lines;
                       kiv::AppendIntelHexData(lines, address, data.data(), data.size());
                       if (segment == 0) {
                           common(lines);
                       } else {
                           // A bank file starts with the common code written so far.
                           BankFile& b = m_banks[segment & 0x0F];
                           if (!b.opened) {
                               b.opened = true;
                               b.text = m_main;
                           }
                           b.text += lines;
                       }
                       return true;
                   });
    // The end record goes through common so that each opened bank file is closed as well as the
    // main one. It must follow the last data record.
    common(std::string(kiv::kIntelHexEnd));

    if (!kiv::WriteFileAtomic(mainPath, m_main)) return 3;
    for (int n = 0; n < kBankFiles; ++n) {
        // Only banks that had data get a file: bank 3 of "x.hex" goes to "x.H03".
        if (!m_banks[n].opened) continue;
        char ext[16];
        std::snprintf(ext, sizeof ext, ".H%02d", n);
        if (!kiv::WriteFileAtomic(kiv::ReplaceExtension(mainPath, ext), m_banks[n].text)) return 3;
    }
    return 0;
}

// ---------------------------------------------------------------- binary

CKeilBinFile::CKeilBinFile() : m_images(kImages) {}
CKeilBinFile::~CKeilBinFile() = default;

int CKeilBinFile::Write(const char* omfFile, const char* binFile, int fill) {
    if (!binFile || !*binFile) return 3;
    const std::string mainPath = kiv::misc::MemoryPath(binFile);
    CreateFolderOf(mainPath);
    if (int r = LoadObject(omfFile, m_file)) return r;
    for (Image& im : m_images)
        im = Image{};

    bool pastEnd = false;
    ForEachContent(m_file,
                   [&](std::uint8_t segment, std::uint16_t address, std::span<const std::uint8_t> data) {
                       // An empty record must not reach the bounds below, where its last address
                       // would lie before its first.
                       if (data.empty()) return true;
                       // Two bytes at FFFEH just fit (10000H); three do not. Stopping here leads
                       // to result 4 before any file is written.
                       if (std::size_t(address) + data.size() > 0x10000) {
                           pastEnd = true;
                           return false;
                       }
                       // Image 0 is the common code and image n + 1 is bank n, so segment 13H goes
                       // to image 4. Unlike the HEX bank files, bank images do not include the
                       // common code.
                       Image& im = m_images[segment == 0 ? 0 : (segment & 0x0F) + 1];
                       // The 64 KB are allocated at an image's first data. Bytes that no record
                       // covers keep the fill value, and where records overlap the later one wins.
                       if (im.data.empty()) im.data.assign(0x10000, std::uint8_t(fill));
                       std::copy(data.begin(), data.end(), im.data.begin() + address);
                       const long last = long(address) + long(data.size()) - 1;
                       if (im.low < 0 || address < im.low) im.low = address;
                       if (last > im.high) im.high = last;
                       return true;
                   });
    if (pastEnd) return 4;

    for (int n = 0; n < kImages; ++n) {
        const Image& im = m_images[n];
        // A negative low marks an image that received no data.
        if (im.low < 0) continue;
        std::string path = mainPath;
        if (n > 0) {
            char ext[16];
            std::snprintf(ext, sizeof ext, ".B%02d", n - 1);
            path = kiv::ReplaceExtension(mainPath, ext);
        }
        // Only the span from the lowest to the highest used address is written, so the file's
        // first byte belongs to address low, not to 0. Data at 0100H and up to 0200H gives 101H
        // bytes, with gaps filled.
        const std::string_view bytes(reinterpret_cast<const char*>(im.data.data()) + im.low,
                                     std::size_t(im.high - im.low + 1));
        if (!kiv::WriteFileAtomic(path, bytes)) return 3;
    }
    return 0;
}
