/*
 * Checks that texts are found by module name, ignoring case, together with a number, and only
 * while that module's table is registered. A table is registered either by a plain call, ended by
 * a matching unregister call, or by an object whose lifetime bounds it.
 */
#include "platform/core/StringTable.h"

#include <gtest/gtest.h>

using namespace kiv;

namespace {
// The number 53025 stands twice on purpose: lookup must return the first entry.
const StringEntry kKeil[] = {
    {53007, "\xb1\xe0\xd2\xeb/\xbb\xe3\xb1\xe0\xb9\xa4\xbe\xdf \"%1\"\xb2\xbb\xb4\xe6\xd4\xda"},
    {53025, "\xd5\xfd\xd4\xda\xbb\xe3\xb1\xe0\xce\xc4\xbc\xfe%s..."},
    {53025, "a second 53025 is ignored"},
};
const StringEntry kDriver[] = {{42037, "driver text"}};
} // namespace

TEST(StringTable, LookupByModuleAndNumber) {
    RegisterStringTable("KivKeil", kKeil);
    StringTableRegistration driver("Driver", kDriver);
    EXPECT_STREQ(FindString("kivkeil", 53007), kKeil[0].text);
    EXPECT_EQ(LoadString("KIVKEIL", 53025), kKeil[1].text);
    EXPECT_EQ(FindString("KivKeil", 42037), nullptr); // another module's number
    EXPECT_EQ(LoadString("Driver", 42037), "driver text");
    EXPECT_EQ(FindString("Nobody", 1), nullptr);
    // For an unknown text LoadString gives an empty string where FindString gives null.
    EXPECT_EQ(LoadString("Nobody", 1), "");
    UnregisterStringTable("KivKeil");
    EXPECT_EQ(FindString("KivKeil", 53007), nullptr);
}

TEST(StringTable, RegistrationEndsWithItsObject) {
    {
        StringTableRegistration reg("Scoped", kDriver);
        EXPECT_NE(FindString("Scoped", 42037), nullptr);
    }
    EXPECT_EQ(FindString("Scoped", 42037), nullptr);
}
