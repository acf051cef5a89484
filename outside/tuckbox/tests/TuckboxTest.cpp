// The archiver plug-in: round trips, the archive checked by unzip, and
// damaged or missing input refused without touching the destination.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "outside/tuckbox/Tuckbox.h"
#include "platform/core/ModuleLoader.h"
#include "platform/testing/PipeWatchdog.h"
#include "platform/testing/TestSupport.h"

namespace {

class TuckboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string path = kiv::test::StageProgram("Tuckbox.so");
        module = kiv::LoadModule("Tuckbox.dll");
        ASSERT_NE(module, 0u) << path;
        zip = kiv::FindExportAs<PFN_ZipProject>(module, "ZipProject");
        unzip = kiv::FindExportAs<PFN_UnzipProject>(module, "UnzipProject");
        ASSERT_TRUE(zip && unzip);
    }
    void TearDown() override { kiv::FreeModule(module); }

    kiv::ModuleHandle module = 0;
    PFN_ZipProject zip = nullptr;
    PFN_UnzipProject unzip = nullptr;
    kiv::test::TempDir dir;
};

std::string RandomBytes(std::size_t n) {
    std::mt19937 rng(42);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

TEST_F(TuckboxTest, RoundTripPassesUnzipTest) {
    for (std::size_t size : {std::size_t(0), std::size_t(512), std::size_t(300000)}) {
        SCOPED_TRACE(size);
        const std::string data = RandomBytes(size) + std::string(size, 'k');
        kiv::test::WriteFile(dir / "Proj1A2B3C", data);
        ASSERT_EQ(zip((dir / "Proj1A2B3C").c_str(), (dir / "Proj.kzf").c_str()), TUCKBOX_DONE);
        const std::string cmd = "unzip -tq '" + (dir / "Proj.kzf") + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_EQ(unzip((dir / "Proj.kzf").c_str(), (dir / "Proj.kzfTemp").c_str()), 1);
        EXPECT_EQ(kiv::test::ReadFile(dir / "Proj.kzfTemp"), data);
    }
}

TEST_F(TuckboxTest, FailuresLeaveTheDestinationAlone) {
    const std::string data = RandomBytes(20000);
    kiv::test::WriteFile(dir / "b", data);
    ASSERT_EQ(zip((dir / "b").c_str(), (dir / "good.kzf").c_str()), 1);
    const std::string good = kiv::test::ReadFile(dir / "good.kzf");

    // Missing bundle or unwritable folder: the old archive stays.
    EXPECT_EQ(zip((dir / "nothing").c_str(), (dir / "good.kzf").c_str()), 0);
    EXPECT_EQ(kiv::test::ReadFile(dir / "good.kzf"), good);
    EXPECT_EQ(zip((dir / "b").c_str(), (dir / "no/such/folder.kzf").c_str()), 0);
    EXPECT_EQ(zip(nullptr, (dir / "x.kzf").c_str()), 0);

    kiv::test::WriteFile(dir / "old", "keep me");
    struct Damage {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    flipped[60] = static_cast<char>(flipped[60] ^ 0x55); // inside the compressed data
    const Damage damaged[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"flipped", flipped},
        {"empty", ""},
        {"not a zip", "Kivora V1,0,0,0 and nothing else"},
    };
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.name);
        kiv::test::WriteFile(dir / "bad.kzf", d.bytes);
        EXPECT_EQ(unzip((dir / "bad.kzf").c_str(), (dir / "old").c_str()), 0);
        EXPECT_EQ(kiv::test::ReadFile(dir / "old"), "keep me");
    }
    EXPECT_EQ(unzip((dir / "missing.kzf").c_str(), (dir / "old").c_str()), 0);
    // A named pipe is refused, not waited on; a device is never read.
    ASSERT_TRUE(kiv::test::MakePipe(dir / "pipe.kzf"));
    {
        kiv::test::PipeWatchdog dog(dir / "pipe.kzf");
        EXPECT_EQ(unzip((dir / "pipe.kzf").c_str(), (dir / "old").c_str()), 0);
        EXPECT_FALSE(dog.Released()) << "waited for a writer";
    }
    EXPECT_EQ(unzip("/dev/zero", (dir / "old").c_str()), 0);
    EXPECT_EQ(kiv::test::ReadFile(dir / "old"), "keep me");

    // An archive of two entries is not one of ours.
    kiv::test::WriteFile(dir / "c", "second");
    const std::string cmd = "cd '" + dir.path() + "' && zip -q two.zip b c";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(unzip((dir / "two.zip").c_str(), (dir / "old").c_str()), TUCKBOX_NOT_OURS);
    EXPECT_EQ(kiv::test::ReadFile(dir / "old"), "keep me");
}

// What would unpack to more than a project holds is refused before anything
// is written, and is not made either: a run of zeros packed by zip a
// thousand times over (a bomb), a bundle over the size limit, and one that
// would pack as tight. A bundle of ordinary bytes above the ratio's floor
// still goes both ways.
TEST_F(TuckboxTest, BombsAndOversizedBundlesAreRefused) {
    const std::string old = dir / "old";
    kiv::test::WriteFile(old, "keep me");
    const std::string bomb = dir / "bomb.kzf";
    ASSERT_EQ(
        kiv::test::RunShell("head -c 64M /dev/zero | zip -q -9 " + kiv::test::ShellQuote(bomb) + " -").status,
        0);
    EXPECT_EQ(unzip(bomb.c_str(), old.c_str()), TUCKBOX_TOO_LARGE);
    EXPECT_EQ(kiv::test::ReadFile(old), "keep me");

    const std::string good = dir / "good.kzf";
    kiv::test::WriteFile(good, "old archive");
    const std::string huge = dir / "huge";
    { // sparse: nothing needs reading to refuse it
        std::ofstream out(huge, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(kTuckboxMaxBundle));
        out.put('\0');
    }
    EXPECT_EQ(zip(huge.c_str(), good.c_str()), TUCKBOX_TOO_LARGE);
    std::filesystem::resize_file(huge, kTuckboxRatioFloor + 1);
    EXPECT_EQ(zip(huge.c_str(), good.c_str()), TUCKBOX_TOO_LARGE) << "zeros pack too tight";
    EXPECT_EQ(kiv::test::ReadFile(good), "old archive");

    // Bytes that do not pack, made eight at a time.
    std::string data(kTuckboxRatioFloor + 4096, '\0');
    std::uint64_t x = 88172645463325252u;
    for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(&data[i], &x, 8);
    }
    kiv::test::WriteFile(dir / "bundle", data);
    ASSERT_EQ(zip((dir / "bundle").c_str(), good.c_str()), TUCKBOX_DONE);
    ASSERT_EQ(unzip(good.c_str(), old.c_str()), TUCKBOX_DONE);
    EXPECT_TRUE(kiv::test::ReadFile(old) == data);

    // Nothing half-made is left beside the destinations.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".tuckbox", 0), std::string::npos) << e.path();
}

} // namespace
