#pragma once
// Layout of the debug-table image that the build engine makes from a linked
// OMF-51 file and that the editor, the driver and the debug-information reader
// read through GLOBALDATA. All numbers are little-endian; every "offset" is a
// byte offset from the start of the image.
#include <cstddef>
#include <cstdint>

namespace kiv::debugtable {

inline constexpr char kHeaderText[] = "Kivora Convert File";
inline constexpr char kVersionText[] = "Ver 3.00.00";

// Fixed part.
inline constexpr std::size_t kHeaderSize = 128;
inline constexpr std::size_t kHeaderVersionAt = 32;
inline constexpr std::size_t kHeaderDateAt = 48;
inline constexpr std::size_t kHeaderOneAt = 64;
inline constexpr std::size_t kBankDirectoryField = 128;
inline constexpr std::size_t kModuleDirectoryField = 132;
inline constexpr std::size_t kPublicSectionField = 136;
inline constexpr std::size_t kOutsideCodeField = 140;

inline constexpr std::size_t kBankDirectoryAt = 256;
inline constexpr std::size_t kBankDirectorySize = 1024;
inline constexpr std::size_t kBankEntrySize = 12;
// Byte 0 holds the entry count; the rest holds this many 12-byte entries.
inline constexpr std::size_t kMaxBankEntries = (kBankDirectorySize - 1) / kBankEntrySize;
inline constexpr std::size_t kMapsAt = kBankDirectoryAt + kBankDirectorySize; // 1280

inline constexpr std::size_t kMapEntrySize = 7; // u8 module, u32 line index, u16 scope index
inline constexpr std::uint8_t kNoModule = 0xFF;

inline constexpr std::size_t kModuleDirectorySize = 1024;
// Module numbers are bytes and FFH means "no code": 255 modules at most,
// which is also what the directory (1 + 4 x n bytes) holds.
inline constexpr std::size_t kMaxModules = 255;

inline constexpr std::size_t kModuleRecordSize = 1024;
inline constexpr std::size_t kModuleNameAt = 0;    // char[32]
inline constexpr std::size_t kModuleSourceAt = 32; // char[256]
inline constexpr std::size_t kModuleLineTableField = 288;
inline constexpr std::size_t kModuleCodeBlockField = 292;
inline constexpr std::size_t kModuleScopesField = 296;
inline constexpr std::size_t kModulePublicIndexField = 300;
inline constexpr std::size_t kModuleLocalsField = 304;
inline constexpr std::size_t kModuleHasSourceAt = 308;

inline constexpr std::size_t kNameSize = 32; // names hold 31 characters and a zero
inline constexpr std::size_t kPathSize = 256;

inline constexpr std::size_t kLineEntrySize = 4;    // u8 has code, u8 bank, u16 address
inline constexpr std::size_t kCodeRecordHeader = 5; // u8 bank, u16 address, u16 count
inline constexpr std::size_t kScopeRecordSize = 40; // then u16 x visible count
inline constexpr std::size_t kSymbolRecordSize = 46;
inline constexpr std::size_t kTypeRecordSize = 43;
inline constexpr std::uint32_t kNoMemberList = 0xFFFFFFFFu;

// Symbol kinds.
enum : std::uint8_t { kSymbolInScope = 0, kSymbolInModule = 1, kSymbolPublic = 2 };

// Type codes 0..12 are basic types; descriptor types use these codes.
enum : std::uint8_t {
    kTypeUnknown = 0,
    kTypeFunctionLike = 0x20, // built from descriptor 25H
    kTypePointer = 0x23,      // from 27H and 28H: size and space kept
    kTypeGenericPointer = 0x24,
    kTypeTwoTypes = 0x25,
    kTypeArray = 0x26,
    kTypeStruct = 0x27,
    kTypeNamed = 0x28,
};
inline constexpr int kBasicTypeCount = 13;
struct BasicType {
    const char* name;
    std::uint16_t size;
};
inline constexpr BasicType kBasicTypes[kBasicTypeCount] = {
    {"Unknown type", 0}, {"bit", 1},  {"char", 1},          {"unsigned char", 1}, {"int", 2},
    {"unsigned int", 2}, {"long", 4}, {"unsigned long", 4}, {"float", 4},         {"double", 4},
    {"code label", 2},   {"void", 0}, {"float", 4},
};

} // namespace kiv::debugtable
