/*
 * Sends port settings through the registry and back, then checks that damaged values are refused.
 * The calls pass 15 for a 16-byte buffer, and the stored value has 17 bytes, whose sum must be 0
 * modulo 256. The damaged values are written to the registry directly, because WriteDriveSetting
 * would give them a matching check byte.
 */
#include "plugin-common/ModuleFunction.h"

#include "platform/core/Registry.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kiv::plugin;

namespace {

// The driver's 16-byte port settings: base port, interface, port name.
std::array<std::uint8_t, 16> Settings() {
    std::array<std::uint8_t, 16> s{};
    // The low byte comes first: 78 03 stands for port 0x0378.
    s[0] = 0x78;
    s[1] = 0x03;
    s[4] = 1;
    // Copies four characters without a terminator; the zeros from the initialisation end the name.
    std::memcpy(&s[8], "Com5", 4);
    return s;
}

} // namespace

TEST(DriveSetting, RoundTripsWithItsCheckByte) {
    auto written = Settings();
    ASSERT_TRUE(WriteDriveSetting("TQ38UX", written.data(), 15));

    std::optional<std::string> stored = kiv::Registry().GetBinary(kDriveSettingKey, "TQ38UX");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 17u);
    unsigned sum = 0;
    // Read as unsigned char so that no byte counts as negative. The settings add up to 464, or 208
    // modulo 256, so next to an unaltered copy the check byte has to be 48.
    for (unsigned char b : *stored)
        sum += b;
    EXPECT_EQ(sum & 0xFF, 0u);

    std::array<std::uint8_t, 16> read{};
    ASSERT_TRUE(ReadDriveSetting("TQ38UX", read.data(), 15));
    EXPECT_EQ(read, written);
}

TEST(DriveSetting, RefusesMissingShortLongAndTamperedValues) {
    // Removes what an earlier test may have stored, so that the first read finds no key.
    ASSERT_TRUE(kiv::Registry().DeleteKey(kDriveSettingKey));
    std::array<std::uint8_t, 16> buffer;
    // A pattern that is neither zero nor part of the settings, so a write into the buffer would
    // show.
    buffer.fill(0xCC);
    EXPECT_FALSE(ReadDriveSetting("TQ38UX", buffer.data(), 15)) << "no key yet";

    auto good = Settings();
    ASSERT_TRUE(WriteDriveSetting("TQ38UX", good.data(), 15));
    std::string stored = *kiv::Registry().GetBinary(kDriveSettingKey, "TQ38UX");

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string tampered = stored;
    // Leaves the length at 17, so only the sum can give the change away.
    tampered[9] = 'X';
    std::string tooShort = stored.substr(1);
    std::string tooLong = stored + std::string(1, '\0'); // still sums to 0, but 18 bytes
    const Case cases[] = {
        {"tampered", tampered}, {"one byte short", tooShort}, {"one byte long", tooLong}, {"empty", ""}};
    for (const Case& c : cases) {
        ASSERT_TRUE(kiv::Registry().SetBinary(kDriveSettingKey, "TQ38UX", c.bytes));
        // Filled again for each case, so that one case cannot hide or cause the failure of
        // another.
        buffer.fill(0xCC);
        EXPECT_FALSE(ReadDriveSetting("TQ38UX", buffer.data(), 15)) << c.what;
        for (auto b : buffer)
            ASSERT_EQ(b, 0xCC) << c.what << ": buffer untouched";
    }
    // A value of another type is no settings value either.
    ASSERT_TRUE(kiv::Registry().SetString(kDriveSettingKey, "TQ38UX", stored));
    // The bytes are the valid ones from before, so only the registry type can be the reason for
    // the refusal.
    EXPECT_FALSE(ReadDriveSetting("TQ38UX", buffer.data(), 15));
}
