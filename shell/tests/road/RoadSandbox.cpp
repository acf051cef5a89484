// The road test also runs outside CTest (`./kiv run` without a display runs
// it in the optimised tree). It empties its program folder and writes
// settings, so without CTest's sandbox it makes its own: a fresh folder for
// the program folder, the home folder, the settings, the user's files and the
// temporary files, removed at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class RoadSandbox : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* program = std::getenv("KIVORA_PROGRAM_DIR");
        if (program && *program) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "kivroad.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        root_ = pattern;
        for (const char* sub : {"program", "home", "config", "data", "tmp", "run"})
            std::filesystem::create_directories(root_ / sub);
        std::filesystem::permissions(root_ / "run", std::filesystem::perms::owner_all);
        ::setenv("KIVORA_PROGRAM_DIR", (root_ / "program").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    void TearDown() override {
        if (root_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

  private:
    std::filesystem::path root_;
};

[[maybe_unused]] ::testing::Environment* const sandbox = ::testing::AddGlobalTestEnvironment(new RoadSandbox);

} // namespace
