/*
 * Moves bytes between files and the emulator's memory spaces, or fills a range with a repeated
 * pattern. Saving reads the chosen range in one call and then writes the file. Loads and fills
 * settle the dialogs, the page base and the driver's refusal first, then put bytes in the shared
 * DriverWorkBuffer, from which WriteBlock sends them. Binary loads and fills share WriteBlocks and
 * differ in the callback that supplies data, while HEX loads join adjacent records into blocks
 * themselves. Stop requests arrive through bStopRequest and are cleared when consumed.
 */
#include "driver/MemoryFiles.h"

#include "driver/DebugTexts.h"
#include "driver/HostBlock.h"
#include "driver/Tq38Driver.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/IntelHex.h"
#include "platform/core/MessagePump.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"
#include "plugin-common/ModuleWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <unistd.h>

namespace kiv::driver {

namespace {

constexpr const char* kHexFilter = "Inter Hex Files (*.hex)|*.hex";
constexpr const char* kHexExtension = "Hex";
constexpr const char* kBinaryFilter = "Binary Files (*.bin)|*.bin";
constexpr const char* kBinaryExtension = "Bin";
constexpr std::uint32_t kBlockSize = sizeof(DriverWorkBuffer::data);
constexpr std::uint32_t kP2 = 0xA0;

// Last valid address, inclusive. PData counts as one 256-byte page here; PageBase supplies the
// upper address byte later.
std::uint32_t Highest(MemorySpace space) {
    return space == MemorySpace::XData || space == MemorySpace::Code ? 0xFFFF : 0xFF;
}

// PData has no command of its own: it falls to the default and is written as XData, so its callers
// must add the PageBase result to the address first.
EmulatorRequest WriteCommand(MemorySpace space) {
    switch (space) {
    case MemorySpace::IData:
        return "Write_IData";
    case MemorySpace::Data:
        return "Write_Data";
    case MemorySpace::Code:
        return "Write_Code";
    default:
        return "Write_XData";
    }
}

// The busy animation for the life of the scope.
class Animation {
  public:
    Animation(Tq38Driver& driver, GLOBALDATA* p) : driver_(driver), p_(p) {
        driver_.NotifyBusyAnimation(p_, false);
    }
    ~Animation() { driver_.NotifyBusyAnimation(p_, true); }
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

  private:
    Tq38Driver& driver_;
    GLOBALDATA* p_;
};

RangeRequest MakeRange(GLOBALDATA* p, const char* title, MemorySpace space) {
    RangeRequest r;
    r.title = title;
    r.maxAddress = Highest(space);
    r.start = 0;
    r.length = r.maxAddress + 1;
    if (const _GeneralOption* o = kiv::plugin::GetGeneralOption(p)) {
        r.valueModel = o->ValueModel;
        r.hexDisplay = o->HexDisplay;
        r.inputModel = o->InputModel;
    }
    return r;
}

// The range a dialog answered, kept inside the space.
bool Inside(RangeRequest& r, MemorySpace space) {
    // A start outside the space is rejected before the subtraction, which would otherwise wrap. A
    // range running past the end is shortened: start 0xF0 with length 0x20 in a 0xFF space becomes
    // length 0x10.
    std::uint32_t high = Highest(space);
    if (r.start > high) return false;
    r.length = std::min(r.length, high - r.start + 1);
    return true;
}

std::string Formatted(const char* pattern, int number) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

} // namespace

MemoryFileDialogs MemoryFileDialogs::Platform() {
    // askRange and askFill stay empty here, and callers test for that: Save, LoadBinary and Fill
    // return 0 without them, while LoadHex takes its addresses from the file and needs neither.
    MemoryFileDialogs d;
    d.askFileName = [](GLOBALDATA* p, bool save, std::string_view filter, std::string_view extension) {
        const _SystemState* s = kiv::plugin::GetSystemState(p);
        return kiv::plugin::SelectFileName(save, filter, extension, s ? s->hMainWnd : 0);
    };
    d.showMessage = [](GLOBALDATA* p, std::string_view text) {
        const _SystemState* s = kiv::plugin::GetSystemState(p);
        kiv::plugin::ShowInformation(text, s ? s->hMainWnd : 0);
    };
    return d;
}

// ---- fill pattern

void FillPattern(std::uint8_t* out, std::uint32_t n, int type, std::uint32_t value) {
    // The pattern starts afresh at out[0] in each call. It stays in step across the blocks of a
    // fill because a full block of 4096 bytes is a multiple of 1, 2 and 4. Type 1 with value
    // 0x1234 gives 12 34 12 34, and an odd n ends on 12. A type other than 1 or 2 is treated as a
    // byte.
    std::uint8_t pattern[4];
    int width = 1;
    if (type == 1) {
        pattern[0] = static_cast<std::uint8_t>(value >> 8), pattern[1] = static_cast<std::uint8_t>(value);
        width = 2;
    } else if (type == 2) {
        for (int i = 0; i < 4; ++i)
            pattern[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        width = 4;
    } else {
        pattern[0] = static_cast<std::uint8_t>(value);
    }
    for (std::uint32_t i = 0; i < n; ++i)
        out[i] = pattern[i % width];
}

// ---- the exports

bool MemoryFiles::PageBase(GLOBALDATA* p, MemorySpace space, std::uint32_t& base) {
    // Spaces other than PData get base 0 without an emulator read. For PData the byte at 0xA0 of
    // the Data space is the page number: 0x12 gives base 0x1200, so offset 0x34 is written at
    // 0x1234. On false the callers give up before writing.
    base = 0;
    if (space != MemorySpace::PData) return true;
    std::uint8_t value = 0, valid = 0;
    _DriverCallBlock b{1, kP2, 3, &value, &valid};
    if (driver_.ReadSpace(p, Tq38Driver::Space::Data, &b) == 0 || !valid) return false;
    base = std::uint32_t(value) << 8;
    return true;
}

bool MemoryFiles::WriteBlock(GLOBALDATA* p, MemorySpace space, std::uint32_t address, std::uint32_t n) {
    if (n == 0) return true;
    // Results other than kLinkFailed are stored as the driver's status and do not stop the
    // transfer.
    int result = driver_.Write(p, WriteCommand(space), address, n);
    if (result == kLinkFailed) return false;
    driver_.StoreStatus(p, result);
    return true;
}

bool MemoryFiles::StopRequested(GLOBALDATA* p) {
    // Pumping comes first so that a stop among the waiting messages counts at once. exchange reads
    // and clears the flag in one step, so a consumed request does not also end the next transfer.
    std::atomic_ref<std::int32_t> stop(State(p).bStopRequest);
    if (kiv::PumpWaitingMessages()) stop.store(1);
    return stop.exchange(0) == 1;
}

// Address and remaining move by the count next returns, which must not exceed most or remaining
// would wrap. A length of 8448 goes out as 4096, 4096 and 256 bytes. A stop after a written block
// still returns 1; a link failure returns 0 even when earlier blocks arrived.
int MemoryFiles::WriteBlocks(GLOBALDATA* p, MemorySpace space, std::uint32_t address, std::uint32_t length,
                             const std::function<std::uint32_t(std::uint8_t*, std::uint32_t)>& next) {
    _SystemState& s = State(p);
    DriverWorkBuffer& w = Work(p);
    int result = 0;
    {
        Animation animation(driver_, p);
        BusyScope busy(s);
        std::uint32_t remaining = length;
        while (remaining > 0) {
            std::uint32_t n = next(w.data, std::min(kBlockSize, remaining));
            if (n == 0) break;
            if (!WriteBlock(p, space, address, n)) {
                result = 0;
                break;
            }
            address += n;
            remaining -= n;
            result = 1;
            if (StopRequested(p)) break;
        }
        // Set after a failure or a stop too, since earlier blocks may already have changed the
        // memory.
        StateChanged(s) = 1;
    }
    return result;
}

int MemoryFiles::Save(GLOBALDATA* p, MemorySpace space, int format) {
    if (!kiv::plugin::GetSystemState(p) || !kiv::plugin::GetDriverBuffer(p) || !dialogs_.askRange) return 0;
    RangeRequest range = MakeRange(p, kTextSaveData, space);
    if (!dialogs_.askRange(p, range) || !Inside(range, space)) return 0;
    const bool hex = format != 0;
    std::string path = dialogs_.askFileName ? dialogs_.askFileName(p, true, hex ? kHexFilter : kBinaryFilter,
                                                                   hex ? kHexExtension : kBinaryExtension)
                                            : std::string();
    if (path.empty()) return 0;

    std::vector<std::uint8_t> data(range.length), valid(range.length);
    _DriverCallBlock b{range.length, range.start, 3, data.data(), valid.data()};
    int read = 0;
    switch (space) {
    case MemorySpace::IData:
        read = driver_.ReadSpace(p, Tq38Driver::Space::IData, &b);
        break;
    case MemorySpace::Data:
        read = driver_.ReadSpace(p, Tq38Driver::Space::Data, &b);
        break;
    case MemorySpace::XData:
        read = driver_.ReadSpace(p, Tq38Driver::Space::XData, &b);
        break;
    case MemorySpace::Code:
        read = driver_.ReadSpace(p, Tq38Driver::Space::Code, &b);
        break;
    case MemorySpace::PData:
        // ReadPData gets the offset within the page, so a save makes no PageBase call.
        read = driver_.ReadPData(p, &b);
        break;
    }
    // A failed read returns before the chosen file is touched.
    if (read == 0) return 0;

    std::string contents =
        hex ? IntelHexText(data.data(), range.start, range.length) : std::string(data.begin(), data.end());
    if (!kiv::WriteFileAtomic(path, contents)) {
        if (dialogs_.showMessage) {
            char text[1024];
            std::snprintf(text, sizeof text, kTextFileUnwritable, path.c_str());
            dialogs_.showMessage(p, text);
        }
        return 0;
    }
    return 1;
}

int MemoryFiles::Load(GLOBALDATA* p, MemorySpace space, int format) {
    if (!kiv::plugin::GetSystemState(p) || !kiv::plugin::GetDriverBuffer(p)) return 0;
    return format == 0 ? LoadBinary(p, space) : LoadHex(p, space);
}

int MemoryFiles::LoadBinary(GLOBALDATA* p, MemorySpace space) {
    if (!dialogs_.askRange) return 0;
    std::string path = dialogs_.askFileName ? dialogs_.askFileName(p, false, kBinaryFilter, kBinaryExtension)
                                            : std::string();
    if (path.empty()) return 0;
    RangeRequest range = MakeRange(p, kTextLoadData, space);
    if (!dialogs_.askRange(p, range) || !Inside(range, space)) return 0;
    std::uint32_t base = 0;
    // These checks come after the dialogs, so a cancelled load sends nothing, and before the file
    // is opened, so their returns have no descriptor to close.
    if (!PageBase(p, space, base)) return 0;
    if (driver_.Refused(p, true)) return 0;

    // Never a named pipe (which would wait for a writer) or a device.
    const int fd = kiv::OpenFileToRead(path);
    if (fd < 0) {
        if (dialogs_.showMessage) {
            char text[1024];
            std::snprintf(text, sizeof text, kTextHexUnreadable, path.c_str());
            dialogs_.showMessage(p, text);
        }
        return 0;
    }
    const int result =
        WriteBlocks(p, space, base + range.start, range.length, [&](std::uint8_t* data, std::uint32_t most) {
            // read may deliver less than asked, so it repeats until the block is full, and retries
            // when a signal interrupts it. At end of file the bytes gathered so far go out as a
            // short block; the next call returns 0 and ends WriteBlocks early.
            std::uint32_t got = 0;
            while (got < most) {
                const ssize_t n = ::read(fd, data + got, most - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::uint32_t>(n);
            }
            return got;
        });
    ::close(fd);
    return result;
}

int MemoryFiles::LoadHex(GLOBALDATA* p, MemorySpace space) {
    std::string path =
        dialogs_.askFileName ? dialogs_.askFileName(p, false, kHexFilter, kHexExtension) : std::string();
    if (path.empty()) return 0;
    std::uint32_t base = 0;
    if (!PageBase(p, space, base)) return 0;
    if (driver_.Refused(p, true)) return 0;

    auto message = [&](const std::string& text) {
        if (dialogs_.showMessage) dialogs_.showMessage(p, text);
    };
    // Checked before it is read: never a named pipe or a device, never more
    // than a 64K space can fill.
    std::string text;
    if (!kiv::ReadWholeFile(path, text, nullptr, kMaxHexFileSize)) {
        char line[1024];
        // errno has to be read before another call can change it; it tells an oversized file from
        // an unreadable one.
        std::snprintf(line, sizeof line, errno == EFBIG ? kTextHexTooLarge : kTextHexUnreadable,
                      path.c_str());
        message(line);
        return 0;
    }
    // The whole file is checked first, so a damaged file loads nothing.
    HexFile hex = ParseIntelHex(text, Highest(space));
    if (hex.badLine) {
        message(Formatted(hex.beyondSpace ? kTextHexBadAddress : kTextHexBadRecord, hex.badLine));
        return 0;
    }

    _SystemState& s = State(p);
    DriverWorkBuffer& w = Work(p);
    int result = 0;
    {
        Animation animation(driver_, p);
        BusyScope busy(s);
        std::uint32_t blockStart = 0, blockLength = 0;
        bool stopped = false, failed = false;
        // Writes the pending block; a stop request ends the load after it.
        auto flush = [&] {
            // False ends the record loop, with failed or stopped saying why. This only consumes
            // the stop flag; the record loop pumps the messages that may set it.
            if (blockLength == 0) return true;
            if (!WriteBlock(p, space, base + blockStart, blockLength)) {
                failed = true;
                return false;
            }
            blockLength = 0;
            result = 1;
            if (std::atomic_ref<std::int32_t>(s.bStopRequest).exchange(0) == 1) {
                stopped = true;
                return false;
            }
            return true;
        };
        for (const HexRecord& r : hex.records) {
            const std::uint32_t n = static_cast<std::uint32_t>(r.data.size());
            if (n == 0) continue;
            // Records are joined while they follow on without a gap and fit the data area. With
            // 16-byte records at 0x0000, 0x0010 and 0x0040, the first two form a 32-byte block,
            // which is written before the third is taken. If flush returns false, the current
            // record is dropped.
            if (blockLength && (r.address != blockStart + blockLength || blockLength + n > kBlockSize) &&
                !flush())
                break;
            if (blockLength == 0) blockStart = r.address;
            std::memcpy(w.data + blockLength, r.data.data(), n);
            blockLength += n;
            if (kiv::PumpWaitingMessages()) std::atomic_ref<std::int32_t>(s.bStopRequest).store(1);
        }
        // A block is written in the loop only when another record displaces it, so the last one is
        // still pending here. This flush can fail too, so failed is tested after it.
        if (!failed && !stopped) flush();
        if (failed) result = 0;
        StateChanged(s) = 1;
    }
    if (hex.unsupportedType) {
        // Data before the extended-address record is loaded; the rest is not.
        message(kTextHexBeyond64K);
        // Returns 0 although blocks may have been written, so a partial load is not reported as a
        // complete one.
        result = 0;
    }
    return result;
}

int MemoryFiles::Fill(GLOBALDATA* p, MemorySpace space, std::uint32_t start, std::uint32_t end) {
    if (!kiv::plugin::GetSystemState(p) || !kiv::plugin::GetDriverBuffer(p) || !dialogs_.askFill) return 0;
    FillRequest fill;
    fill.maxAddress = Highest(space);
    // Equal ends are taken as no selection and preset the whole space.
    if (start != end) {
        fill.start = start;
        fill.end = end;
    } else {
        fill.start = 0;
        fill.end = fill.maxAddress;
    }
    if (const _GeneralOption* o = kiv::plugin::GetGeneralOption(p)) {
        fill.valueModel = o->ValueModel;
        fill.hexDisplay = o->HexDisplay;
        fill.inputModel = o->InputModel;
        fill.type = o->FillModel;
        fill.value = static_cast<std::uint32_t>(o->FillValue);
    }
    if (!dialogs_.askFill(p, fill)) return 0;
    // The ends may come in either order and are both inclusive. In a 0xFF space, 0x120 and 0x20
    // become first 0x20 and last 0xFF, a length of 0xE0.
    std::uint32_t first = std::min(fill.start, fill.end), last = std::max(fill.start, fill.end);
    if (first > fill.maxAddress) return 0;
    last = std::min(last, fill.maxAddress);
    std::uint32_t base = 0;
    if (!PageBase(p, space, base)) return 0;
    if (driver_.Refused(p, true)) return 0;

    return WriteBlocks(p, space, base + first, last - first + 1, [&](std::uint8_t* data, std::uint32_t most) {
        FillPattern(data, most, fill.type, fill.value);
        return most;
    });
}

} // namespace kiv::driver
