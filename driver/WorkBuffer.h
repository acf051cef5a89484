#pragma once
// The driver's work buffer: allocated (zeroed) by the host at
// DriveBufferSize() bytes into GLOBALDATA slot 15 and used only by the driver.
#include "abi/WinTypes.h"

#include <cstddef>
#include <cstdint>

namespace kiv::driver {

// The port settings, stored as they stand as the registry value "TQ38UX".
struct DrivePortSettings {
    std::int32_t lptBase;   // 0x378, 0x278, 0x3BC, or 0 when never set
    std::int32_t interface; // 1 USB (serial link), 0 parallel link
    char portName[8];       // "Com3"
};
static_assert(sizeof(DrivePortSettings) == 16);

struct DriverWorkBuffer {
    std::uint8_t data[4096];        // 0: exchange data area
    std::uint8_t valid[4096];       // 4096: one flag per data byte
    DrivePortSettings port;         // 8192
    std::uint8_t codeImage[65536];  // 8208: memory cache from here ...
    std::uint8_t codeValid[65536];  // 73744
    std::uint8_t idataImage[256];   // 139280
    std::uint8_t idataValid[256];   // 139536
    std::uint8_t dataImage[256];    // 139792: 00-7F RAM, 80-FF SFRs
    std::uint8_t dataValid[256];    // 140048
    std::uint8_t xdataImage[65536]; // 140304
    std::uint8_t xdataValid[65536]; // 205840
    std::uint8_t cacheRest[512];    // 271376: ... to here
    std::uint8_t config[64];        // 271888: "Read_Config" block (128-191)
    std::uint32_t functionWord;     // 271952: "EmulFunction"
    std::uint8_t hardwareConfig;    // 271956: bit 0: run time readable while running
    std::uint8_t reserved271957[3];
    std::uint8_t breakpointFlags[65536]; // 271960: one flag byte per code address
    HWND powerDownWnd;                   // 337496
    HWND dialogWnd;                      // 337500
};

inline constexpr std::size_t kWorkBufferSize = 337504;
inline constexpr std::size_t kCacheOffset = 8208;
inline constexpr std::size_t kCacheSize = 263680;

static_assert(sizeof(DriverWorkBuffer) == kWorkBufferSize);
static_assert(offsetof(DriverWorkBuffer, valid) == 4096);
static_assert(offsetof(DriverWorkBuffer, port) == 8192);
static_assert(offsetof(DriverWorkBuffer, port) + offsetof(DrivePortSettings, interface) == 8196);
static_assert(offsetof(DriverWorkBuffer, port) + offsetof(DrivePortSettings, portName) == 8200);
static_assert(offsetof(DriverWorkBuffer, codeImage) == kCacheOffset);
static_assert(offsetof(DriverWorkBuffer, codeValid) == 73744);
static_assert(offsetof(DriverWorkBuffer, idataImage) == 139280);
static_assert(offsetof(DriverWorkBuffer, idataValid) == 139536);
static_assert(offsetof(DriverWorkBuffer, dataImage) == 139792);
static_assert(offsetof(DriverWorkBuffer, dataValid) == 140048);
static_assert(offsetof(DriverWorkBuffer, xdataImage) == 140304);
static_assert(offsetof(DriverWorkBuffer, xdataValid) == 205840);
static_assert(offsetof(DriverWorkBuffer, cacheRest) == 271376);
static_assert(offsetof(DriverWorkBuffer, config) == kCacheOffset + kCacheSize);
static_assert(offsetof(DriverWorkBuffer, config) == 271888);
static_assert(offsetof(DriverWorkBuffer, functionWord) == 271952);
static_assert(offsetof(DriverWorkBuffer, hardwareConfig) == 271956);
static_assert(offsetof(DriverWorkBuffer, breakpointFlags) == 271960);
static_assert(offsetof(DriverWorkBuffer, powerDownWnd) == 337496);
static_assert(offsetof(DriverWorkBuffer, dialogWnd) == 337500);

// Port settings as read from the registry are outside input: the name must
// be empty or "Com" and 1-3 digits (NUL-terminated within its 8 bytes), the base one
// of the three LPT bases or 0, the interface 0 or 1. False leaves the
// caller's defaults in place.
bool IsValidPortSettings(const DrivePortSettings& settings);

} // namespace kiv::driver
