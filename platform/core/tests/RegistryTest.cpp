/*
 * Exercises the INI-backed settings store by writing typed values, then reading them back through
 * the same object, through a second one, or as raw file text. The tests share one contract: key
 * paths and value names ignore case, a read must ask for the stored type, and failed reads give
 * nullopt. Apart from the default-path test, each works on a file in its own temporary folder, so
 * no state passes between them.
 */
#include "platform/core/Registry.h"

#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using namespace kiv;
using kiv::test::ReadFile;
using kiv::test::TempDir;
using kiv::test::WriteFile;

TEST(Registry, DefaultStoreLivesInTheConfigFolder) {
    // The test runner gives every test program its own XDG_CONFIG_HOME.
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    // Stops here on null, because the next line builds a std::string from cfg.
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(Registry::DefaultPath(), std::string(cfg) + "/kivora/registry.ini");
    Registry reg;
    ASSERT_TRUE(reg.SetDword("Software\\Kivora\\Layout", "Version", 3));
    // A second object with the default path must find the value, whatever the case of key and
    // name.
    EXPECT_EQ(Registry().GetDword("software\\KIVORA\\layout", "version"), 3u);
    // Removes the whole tree so that the shared default store keeps nothing from this test.
    EXPECT_TRUE(reg.DeleteKey("Software"));
}

TEST(Registry, ValuesRoundTripByType) {
    TempDir dir;
    Registry reg(dir / "sub/registry.ini"); // the folder is created on the first write
    const std::string key = "Software\\Kivora\\Driver";
    // The length is explicit because the first byte is NUL; without it the string would be empty.
    std::string binary("\x00\x01\xff\x10", 4);
    ASSERT_TRUE(reg.SetBinary(key, "Port", binary));
    ASSERT_TRUE(reg.SetDword(key, "Baud", 0xDEADBEEF));
    ASSERT_TRUE(reg.SetString(key, "Name", "\xd6\xd0 C:\\x \"q\""));
    // Outer blanks and a line break would be lost or split the entry in a line-based file if
    // stored raw.
    ASSERT_TRUE(reg.SetString(key, "Lines", " a\r\nb "));
    ASSERT_TRUE(reg.SetString(key, "", "default"));
    ASSERT_TRUE(reg.SetBinary(key, "Empty", ""));

    EXPECT_EQ(reg.GetBinary(key, "port"), binary);
    EXPECT_EQ(reg.GetDword(key, "BAUD"), 0xDEADBEEFu);
    EXPECT_EQ(reg.GetString(key, "Name"), "\xd6\xd0 C:\\x \"q\"");
    EXPECT_EQ(reg.GetString(key, "Lines"), " a\r\nb ");
    EXPECT_EQ(reg.GetString(key, ""), "default");
    EXPECT_EQ(reg.GetBinary(key, "Empty"), "");
    // Another type or a missing value reads as nothing.
    EXPECT_EQ(reg.GetString(key, "Baud"), std::nullopt);
    EXPECT_EQ(reg.GetDword(key, "Port"), std::nullopt);
    EXPECT_EQ(reg.GetString(key, "Nothing"), std::nullopt);
    EXPECT_EQ(reg.GetString("Software\\Other", "Name"), std::nullopt);

    // The file is a plain INI file under the key path.
    std::string text = ReadFile(reg.path());
    // Entries stand in the order they were set, with CRLF line ends and upper-case hex digits.
    EXPECT_NE(text.find("[Software\\Kivora\\Driver]\r\nPort=hex:00,01,FF,10\r\nBaud=dword:DEADBEEF\r\n"),
              std::string::npos)
        << text;

    // Leading, doubled and trailing backslashes are ignored, so this names the same key.
    auto values = reg.Values("\\Software\\\\Kivora\\Driver\\");
    ASSERT_EQ(values.size(), 6u);
    EXPECT_EQ(values[0].name, "Port");
    EXPECT_EQ(values[0].type, Registry::Type::Binary);
    // Values keep their writing order: the unnamed one was set fifth, hence index 4.
    EXPECT_EQ(values[4].name, "");

    ASSERT_TRUE(reg.DeleteValue(key, "PORT"));
    EXPECT_EQ(reg.GetBinary(key, "Port"), std::nullopt);
    EXPECT_TRUE(reg.DeleteValue(key, "Port")); // already gone
}

TEST(Registry, KeysAndSubKeys) {
    TempDir dir;
    Registry reg(dir / "r.ini");
    ASSERT_TRUE(reg.SetDword("Software\\Kivora\\Layout", "Version", 1));
    ASSERT_TRUE(reg.SetDword("Software\\Kivora\\Layout\\Bars", "Count", 2));
    ASSERT_TRUE(reg.SetDword("Software\\Kivora\\Driver", "X", 3));
    ASSERT_TRUE(reg.SetDword("Software\\KivoraOther", "Y", 4));
    // No value was set directly in this key; it exists through its sub-keys.
    EXPECT_TRUE(reg.KeyExists("software"));
    EXPECT_TRUE(reg.KeyExists("Software\\Kivora"));
    EXPECT_FALSE(reg.KeyExists("Software\\Kiv"));
    // Only direct children are listed: Layout appears once, and Bars beneath it not at all.
    EXPECT_EQ(reg.SubKeys("Software\\Kivora"), (std::vector<std::string>{"Layout", "Driver"}));
    EXPECT_EQ(reg.SubKeys(""), std::vector<std::string>{"Software"});

    ASSERT_TRUE(reg.DeleteKey("SOFTWARE\\kivora\\layout"));
    EXPECT_FALSE(reg.KeyExists("Software\\Kivora\\Layout"));
    EXPECT_FALSE(reg.KeyExists("Software\\Kivora\\Layout\\Bars"));
    EXPECT_EQ(reg.GetDword("Software\\Kivora\\Driver", "X"), 3u);
    EXPECT_EQ(reg.GetDword("Software\\KivoraOther", "Y"), 4u); // a prefix, not a sub-key

    // A GBK character whose second byte is '\\' (0x5C) is no separator.
    ASSERT_TRUE(reg.SetString("Software\\\x81\x5c\\", "v", "gbk"));
    // The write had one more backslash at the end, which is dropped, while the 0x5C inside the
    // character stays.
    EXPECT_EQ(reg.GetString("software\\\x81\x5c", "V"), "gbk");
    EXPECT_EQ(reg.SubKeys("Software"), (std::vector<std::string>{"Kivora", "KivoraOther", "\x81\x5c"}));

    std::string error;
    // A ']' in a key would end the section header early, as '=' would end a value name, so both
    // writes are refused.
    EXPECT_FALSE(reg.SetString("Software\\Bad]Key", "v", "x", &error));
    EXPECT_FALSE(reg.SetString("Software", "a=b", "x", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Registry, DamagedValuesReadAsMissing) {
    TempDir dir;
    // In order: no hex digits, nine digits where 32 bits hold eight, half a byte, a trailing
    // comma, no type tag, an unknown tag. The last two are valid.
    WriteFile(dir / "r.ini", "[K]\r\n"
                             "a=dword:XYZ\r\n"
                             "b=dword:123456789\r\n"
                             "c=hex:0\r\n"
                             "d=hex:00,\r\n"
                             "e=plain\r\n"
                             "f=unknown:1\r\n"
                             "g=dword:1f\r\n"
                             "h=hex: 0a , 0B\r\n");
    Registry reg(dir / "r.ini");
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        EXPECT_EQ(reg.Get("K", name), std::nullopt) << name;
    EXPECT_EQ(reg.GetDword("K", "g"), 0x1Fu);
    EXPECT_EQ(reg.GetBinary("K", "h"), "\x0a\x0b");
    // Of the eight entries only g and h are listed; unreadable ones are skipped here too.
    EXPECT_EQ(reg.Values("K").size(), 2u);
}
