#pragma once
// Saving a memory space to a file, loading one into it and filling it with a
// pattern: the Save_, Load_ and Fill_ exports of every space.
//
// Files are binary (the bytes of the range, nothing else) or Intel HEX
// (platform/core/IntelHex.h). Loads and fills go to the emulator in blocks of
// the 4096-byte data area, pump window messages between blocks and end after
// the current block on a stop request.
#include "abi/GlobalData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::driver {

class Tq38Driver;

enum class MemorySpace { IData = 0, Data = 1, XData = 2, Code = 3, PData = 4 };

// What the range dialog asks for and answers ("保存数据", "装载数据").
struct RangeRequest {
    std::string title;
    std::uint32_t maxAddress = 0xFF;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    int valueModel = 0, hexDisplay = 0, inputModel = 0;
};

// What the fill dialog asks for and answers ("数据填充"). type 0 byte,
// 1 word, 2 double word.
struct FillRequest {
    std::uint32_t maxAddress = 0xFF;
    std::uint32_t start = 0, end = 0; // in: the preset range; out: the chosen one
    int type = 0;
    std::uint32_t value = 0; // in: the fill choice (0 or 1); out: the fill value
    int valueModel = 0, hexDisplay = 0, inputModel = 0;
};

// The driver's dialogs for these exports. False means Cancel. The file
// chooser defaults to the platform's; the range and fill forms are installed
// by the driver's dialogs and refuse (Cancel) until then.
struct MemoryFileDialogs {
    std::function<bool(GLOBALDATA*, RangeRequest&)> askRange;
    std::function<bool(GLOBALDATA*, FillRequest&)> askFill;
    // save: the save chooser. "" for Cancel.
    std::function<std::string(GLOBALDATA*, bool save, std::string_view filter, std::string_view extension)>
        askFileName;
    // A message box on the host's main window.
    std::function<void(GLOBALDATA*, std::string_view text)> showMessage;

    static MemoryFileDialogs Platform();
};

// ---- fill pattern

// A fill block of n bytes: type 0 the low byte of value, 1 its low 16 bits
// high byte first, 2 all 32 bits most significant first, repeated.
void FillPattern(std::uint8_t* out, std::uint32_t n, int type, std::uint32_t value);

// The largest Intel HEX file a load reads: all of a 64K space in records of
// one byte (":01AAAA00DDCC" and CR LF, 15 bytes each) four times over. A
// larger file is refused before it is read.
inline constexpr std::uint64_t kMaxHexFileSize = 4 * 65536 * 15;

// ---- the exports

class MemoryFiles {
  public:
    MemoryFiles(Tq38Driver& driver, MemoryFileDialogs dialogs)
        : driver_(driver), dialogs_(std::move(dialogs)) {}
    MemoryFileDialogs& dialogs() { return dialogs_; }

    // format 0 binary, any other Intel HEX. 1 when the file was written.
    int Save(GLOBALDATA* p, MemorySpace space, int format);
    // 1 when at least one block was written and none failed.
    int Load(GLOBALDATA* p, MemorySpace space, int format);
    // start and end are the view's selection. 1 when every block was written.
    int Fill(GLOBALDATA* p, MemorySpace space, std::uint32_t start, std::uint32_t end);

  private:
    int LoadBinary(GLOBALDATA* p, MemorySpace space);
    int LoadHex(GLOBALDATA* p, MemorySpace space);
    bool PageBase(GLOBALDATA* p, MemorySpace space, std::uint32_t& base);
    // One block from the data area to the emulator; false on a link failure.
    bool WriteBlock(GLOBALDATA* p, MemorySpace space, std::uint32_t address, std::uint32_t n);
    // Pumps window messages; true (and the request cleared) when the user asked to stop.
    bool StopRequested(GLOBALDATA* p);
    // length bytes from address on, block by block under the busy animation:
    // next(data, most) puts up to most bytes in the data area and says how
    // many (0 ends early). 1 when a block was written and none failed.
    int WriteBlocks(GLOBALDATA* p, MemorySpace space, std::uint32_t address, std::uint32_t length,
                    const std::function<std::uint32_t(std::uint8_t* data, std::uint32_t most)>& next);

    Tq38Driver& driver_;
    MemoryFileDialogs dialogs_;
};

} // namespace kiv::driver
