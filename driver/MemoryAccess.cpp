// Reads and writes of the target's memory spaces, registers and SFRs,
// answered from the work buffer's memory cache where it can.
#include "driver/Tq38Driver.h"

#include "driver/HostBlock.h"
#include "plugin-common/GlobalAccess.h"

#include <algorithm>
#include <cstring>

namespace kiv::driver {

namespace {

// Byte addresses in the Data space, used both in requests and as indexes into dataImage.
constexpr std::uint32_t kPsw = 0xD0, kP2 = 0xA0;

struct SpaceInfo {
    EmulatorRequest read;
    EmulatorRequest write;
    // The last address of the space, inclusive.
    std::uint32_t high;
};

SpaceInfo Info(Tq38Driver::Space space) {
    switch (space) {
    case Tq38Driver::Space::IData:
        return {"Read_IData", "Write_IData", 0xFF};
    case Tq38Driver::Space::Data:
        return {"Read_Data", "Write_Data", 0xFF};
    case Tq38Driver::Space::XData:
        return {"Read_XData", "Write_XData", 0xFFFF};
    // Code is handled here, and so would be any Space value without a case of its own; Cache()
    // below has to be kept in step.
    default:
        return {"Read_Code", "Write_Code", 0xFFFF};
    }
}

// Points image and valid at two parallel arrays with one flag byte per data byte, both indexed by
// target address. IData and Data have separate images.
void Cache(DriverWorkBuffer& w, Tq38Driver::Space space, std::uint8_t*& image, std::uint8_t*& valid) {
    switch (space) {
    case Tq38Driver::Space::IData:
        image = w.idataImage, valid = w.idataValid;
        break;
    case Tq38Driver::Space::Data:
        image = w.dataImage, valid = w.dataValid;
        break;
    case Tq38Driver::Space::XData:
        image = w.xdataImage, valid = w.xdataValid;
        break;
    default:
        image = w.codeImage, valid = w.codeValid;
        break;
    }
}

// Shortens the block to the space; false when it starts beyond it.
bool Clamp(_DriverCallBlock* block, std::uint32_t high) {
    if (!block || block->nAddress > high) return false;
    // Added in 64 bits so that a huge nCount cannot wrap round and pass the test. With high =
    // 0xFF, address 0xF0 and count 0x20, the end is 0x110, beyond 0x100, and the count becomes
    // 0x10.
    std::uint64_t last = std::uint64_t(block->nAddress) + block->nCount;
    if (last > std::uint64_t(high) + 1) block->nCount = high - block->nAddress + 1;
    return true;
}

} // namespace

int Tq38Driver::ReadSpace(GLOBALDATA* p, Space space, _DriverCallBlock* block) {
    // The refusal check belongs to the public entry points. Operations made of several accesses
    // check once themselves and then use the unchecked forms.
    if (Refused(p, true)) return 0;
    return ReadSpaceUnchecked(p, space, block);
}

int Tq38Driver::ReadSpaceUnchecked(GLOBALDATA* p, Space space, _DriverCallBlock* block) {
    SpaceInfo info = Info(space);
    if (!Clamp(block, info.high) || (block->nCount && (!block->pData || !block->pValid))) return 0;
    BusyScope busy(State(p));
    DriverWorkBuffer& w = Work(p);
    std::uint8_t *image, *valid;
    Cache(w, space, image, valid);
    // The data area holds 4096 bytes: larger ranges go in blocks of that size.
    for (std::uint32_t done = 0; done < block->nCount;) {
        std::uint32_t address = block->nAddress + done;
        // A read of 10000 bytes is done as 4096, 4096 and 1808.
        std::uint32_t n = std::min<std::uint32_t>(block->nCount - done, sizeof w.data);
        // The cached bytes and their flags are laid out in the exchange areas first, because
        // ReadInto fetches only bytes whose flag is 0. Without this step the flags of an earlier
        // exchange would decide what is fetched.
        std::memcpy(w.data, image + address, n);
        std::memcpy(w.valid, valid + address, n);
        int result = ReadInto(p, info.read, address, n);
        // Blocks finished before the failure stay in the cache and in the caller's buffers,
        // although the result is 0.
        if (result == kLinkFailed) return 0;
        StoreStatus(p, result);
        std::memcpy(image + address, w.data, n);
        std::memcpy(valid + address, w.valid, n);
        std::memcpy(block->pData + done, w.data, n);
        std::memcpy(block->pValid + done, w.valid, n);
        done += n;
    }
    return 1;
}

int Tq38Driver::WriteSpace(GLOBALDATA* p, Space space, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    return WriteSpaceUnchecked(p, space, block);
}

int Tq38Driver::WriteSpaceUnchecked(GLOBALDATA* p, Space space, _DriverCallBlock* block) {
    SpaceInfo info = Info(space);
    if (!Clamp(block, info.high) || (block->nCount && !block->pData)) return 0;
    BusyScope busy(State(p));
    DriverWorkBuffer& w = Work(p);
    int ok = 1;
    for (std::uint32_t done = 0; done < block->nCount;) {
        std::uint32_t n = std::min<std::uint32_t>(block->nCount - done, sizeof w.data);
        std::memcpy(w.data, block->pData + done, n);
        int result = Write(p, info.write, block->nAddress + done, n);
        if (result == kLinkFailed) {
            // Leaves the loop instead of returning, so that the cache is cleared on failure too.
            ok = 0;
            break;
        }
        StoreStatus(p, result);
        done += n;
    }
    // Whatever reached the emulator may have changed more than the range (SFRs,
    // banks), and a write that failed part-way may have changed some of it.
    ClearCache(p);
    // Reported only when every block went through; an empty block counts as success.
    if (ok) StateChanged(State(p)) = 2;
    return ok;
}

bool Tq38Driver::ReadDataBytes(GLOBALDATA* p, std::uint32_t address, std::uint32_t count) {
    // These buffers only satisfy the block; callers take the bytes from dataImage. Clamp cuts the
    // range at 0x100, so 256 bytes suffice. A true result means the exchange worked, while
    // dataValid tells whether a byte is known.
    std::uint8_t data[256], valid[256];
    _DriverCallBlock b{count, address, 3, data, valid};
    return ReadSpaceUnchecked(p, Space::Data, &b) != 0;
}

// The write clears the memory cache, so anything needed from it must be taken beforehand.
bool Tq38Driver::WriteDataByte(GLOBALDATA* p, std::uint32_t address, std::uint8_t value) {
    std::uint8_t valid = 0;
    _DriverCallBlock b{1, address, 3, &value, &valid};
    return WriteSpaceUnchecked(p, Space::Data, &b) != 0;
}

int Tq38Driver::ReadPData(GLOBALDATA* p, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    // Clamping to 0xFF before the page is added keeps the range inside one page: with P2 = 0x12,
    // offset 0xF0 and count 0x20, the bytes read are 0x12F0 to 0x12FF.
    if (!Clamp(block, 0xFF) || !ReadDataBytes(p, kP2, 1)) return 0;
    std::uint32_t offset = block->nAddress;
    block->nAddress = (std::uint32_t(Work(p).dataImage[kP2]) << 8) + offset;
    int result = ReadSpaceUnchecked(p, Space::XData, block);
    block->nAddress = offset;
    return result;
}

int Tq38Driver::WritePData(GLOBALDATA* p, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!Clamp(block, 0xFF) || !ReadDataBytes(p, kP2, 1)) return 0;
    std::uint32_t offset = block->nAddress;
    block->nAddress = (std::uint32_t(Work(p).dataImage[kP2]) << 8) + offset;
    int result = WriteSpaceUnchecked(p, Space::XData, block);
    // Restored after a failed write as well, so the caller can use the same block again.
    block->nAddress = offset;
    return result;
}

static std::uint32_t BitByteAddress(std::uint32_t bit) {
    // Bits below 0x80 lie in bytes 0x20 to 0x2F, eight to a byte; from 0x80 on, the byte address
    // is the bit address with its low three bits cleared. Bit 0x0A is bit 2 of byte 0x21, and bit
    // 0xD7 is bit 7 of byte 0xD0.
    return bit >= 0x80 ? (bit & 0xF8) : 0x20 + bit / 8;
}

int Tq38Driver::ReadBit(GLOBALDATA* p, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!Clamp(block, 0xFF) || (block->nCount && (!block->pData || !block->pValid))) return 0;
    // Brings the bytes behind bits 0 to 0x7F into dataImage; the request below covers those from
    // 0x80 on.
    if (!ReadDataBytes(p, 0x20, 16)) return 0;
    DriverWorkBuffer& w = Work(p);
    {
        BusyScope busy(State(p));
        // Clearing the flags makes ReadInto fetch all 16 bytes, even those already cached.
        std::memset(w.valid, 0, 16);
        int result = ReadInto(p, "Read_Bit", 0x80, 16);
        if (result == kLinkFailed) return 0;
        StoreStatus(p, result);
        for (int i = 0; i < 16; ++i) {
            // The reply packs the bit-addressable SFRs together, so they are spread out again 8
            // apart: index 10 belongs at 0xD0.
            w.dataImage[0x80 + 8 * i] = w.data[i];
            w.dataValid[0x80 + 8 * i] = w.valid[i];
        }
    }
    for (std::uint32_t i = 0; i < block->nCount; ++i) {
        std::uint32_t a = block->nAddress + i;
        std::uint32_t byte = BitByteAddress(a);
        // A bit whose byte is unknown is given as 0 with its valid flag 0, and the call still
        // succeeds.
        block->pData[i] = w.dataValid[byte] ? (w.dataImage[byte] >> (a % 8)) & 1 : 0;
        block->pValid[i] = w.dataValid[byte] ? 1 : 0;
    }
    return 1;
}

int Tq38Driver::WriteBit(GLOBALDATA* p, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!block || !block->pData || block->nAddress > 0xFF) return 0;
    std::uint32_t a = block->nAddress;
    std::uint32_t byte = BitByteAddress(a);
    // The byte must be known to be valid, since its other seven bits are written back with the
    // changed one.
    if (!ReadDataBytes(p, byte, 1) || !Work(p).dataValid[byte]) return 0;
    std::uint8_t value = Work(p).dataImage[byte];
    // Only the value 1 sets the bit; any other value clears it, unlike WritePswBit, where every
    // nonzero value sets it.
    value = block->pData[0] == 1 ? value | (1 << (a % 8)) : value & ~(1 << (a % 8));
    block->nAddress = byte;
    block->pData[0] = value;
    return WriteDataByte(p, byte, value) ? 1 : 0;
}

int Tq38Driver::ReadRn(GLOBALDATA* p, int n, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!block || !block->pData || !block->pValid || n < 0 || n > 7) return 0;
    // Loads all four banks of eight registers, then PSW, so both are in dataImage when the address
    // is formed.
    if (!ReadDataBytes(p, 0x00, 32) || !ReadDataBytes(p, kPsw, 1)) return 0;
    DriverWorkBuffer& w = Work(p);
    // PSW bits 3 and 4 are the bank number: PSW = 0x18 means bank 3, so n = 2 lies at 3 * 8 + 2 =
    // 0x1A.
    std::uint32_t address = ((w.dataImage[kPsw] >> 3) & 3) * 8 + n;
    block->pData[0] = w.dataImage[address];
    block->pValid[0] = w.dataValid[address];
    return 1;
}

int Tq38Driver::WriteRn(GLOBALDATA* p, int n, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!block || !block->pData || n < 0 || n > 7) return 0;
    if (!ReadDataBytes(p, kPsw, 1)) return 0;
    std::uint32_t address = ((Work(p).dataImage[kPsw] >> 3) & 3) * 8 + n;
    return WriteDataByte(p, address, block->pData[0]) ? 1 : 0;
}

int Tq38Driver::ReadNamed(GLOBALDATA* p, std::uint32_t address, _DriverCallBlock* block) {
    if (!block) return 0;
    // The caller's address is overwritten but its nCount is kept, so DPL and DPTR, both at 0x82,
    // differ only in the count the caller asks for.
    block->nAddress = address;
    return ReadSpace(p, Space::Data, block);
}

int Tq38Driver::WriteNamed(GLOBALDATA* p, std::uint32_t address, _DriverCallBlock* block) {
    if (!block) return 0;
    block->nAddress = address;
    return WriteSpace(p, Space::Data, block);
}

int Tq38Driver::ReadPswBit(GLOBALDATA* p, int bit, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!block || !block->pData || !block->pValid || !ReadDataBytes(p, kPsw, 1)) return 0;
    DriverWorkBuffer& w = Work(p);
    block->pData[0] = (w.dataImage[kPsw] >> bit) & 1;
    block->pValid[0] = w.dataValid[kPsw];
    return 1;
}

int Tq38Driver::WritePswBit(GLOBALDATA* p, int bit, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!block || !block->pData || !ReadDataBytes(p, kPsw, 1)) return 0;
    // Copied before the write, which clears the cache it comes from.
    std::uint8_t psw = Work(p).dataImage[kPsw];
    psw = block->pData[0] ? psw | (1 << bit) : psw & ~(1 << bit);
    return WriteDataByte(p, kPsw, psw) ? 1 : 0;
}

int Tq38Driver::ReadDptrs(GLOBALDATA* p, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!block || !block->pData || !block->pValid) return 0;
    BusyScope busy(State(p));
    // Read does not consult the valid flags, so the emulator is asked each time, and the Data
    // cache is left as it was.
    int result = Read(p, "Read_Dptr", 0, 2);
    if (result == kLinkFailed) return 0;
    StoreStatus(p, result);
    std::memcpy(block->pData, Work(p).data, 2);
    std::memcpy(block->pValid, Work(p).valid, 2);
    return 1;
}

int Tq38Driver::ReadSfr(GLOBALDATA* p, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!block || !block->pData || !block->pValid || block->nAddress > 0xFF) return 0;
    bool bit = block->nType == 1;
    std::uint32_t byte = bit ? (block->nAddress & 0xF8) : block->nAddress;
    DriverWorkBuffer& w = Work(p);
    // A miss fetches up to 64 bytes, the most one transfer chunk holds, so that neighbouring SFRs
    // are cached for later calls. Near the end the count shrinks: from 0xF0 only 16 bytes remain.
    if (!w.dataValid[byte] && !ReadDataBytes(p, byte, std::min<std::uint32_t>(0x100 - byte, 64))) return 0;
    if (w.dataValid[byte]) {
        block->pData[0] = bit ? (w.dataImage[byte] >> (block->nAddress & 7)) & 1 : w.dataImage[byte];
        block->pValid[0] = 1;
    } else {
        // pData is left untouched here and the result is still 1, so the caller has to look at
        // pValid.
        block->pValid[0] = 0;
    }
    return 1;
}

int Tq38Driver::WriteSfr(GLOBALDATA* p, _DriverCallBlock* block) {
    if (Refused(p, true)) return 0;
    if (!block || !block->pData || block->nAddress > 0xFF) return 0;
    // A bit write is turned into a write of its whole byte, and the block is rewritten to match:
    // byte address, new byte value, count 1. A byte write keeps the caller's own count.
    if (block->nType == 1) {
        std::uint32_t byte = block->nAddress & 0xF8;
        if (!ReadDataBytes(p, byte, 1) || !Work(p).dataValid[byte]) return 0;
        std::uint8_t value = Work(p).dataImage[byte];
        std::uint8_t mask = static_cast<std::uint8_t>(1 << (block->nAddress & 7));
        value = block->pData[0] == 1 ? value | mask : value & ~mask;
        block->nAddress = byte;
        block->pData[0] = value;
        block->nCount = 1;
    }
    block->nType = 3;
    return WriteSpaceUnchecked(p, Space::Data, block);
}

} // namespace kiv::driver
