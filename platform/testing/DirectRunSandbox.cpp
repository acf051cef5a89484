// A test program run by hand (not through cmake/run-test.sh) gets the same
// sandbox as under CTest: its own HOME, XDG folders, program folder and
// TMPDIR in a fresh temporary folder, removed when the program ends, and the
// build's program and source folders as CTest names them. Without
// it the tests would write the user's own settings, and the tests that empty
// the program folder after themselves would empty the folder the test
// programs live in.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace {

class DirectRunSandbox {
  public:
    DirectRunSandbox() {
        const char* given = std::getenv("KIVORA_PROGRAM_DIR");
        if (given && *given) return; // run-test.sh made one already
        ::setenv("KIV_BIN_DIR", KIV_BUILD_BIN_DIR, 0);
        ::setenv("KIV_SOURCE_DIR", KIV_BUILD_SOURCE_DIR, 0);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The programs the tests start get the suppressions from the file.
        const std::string lsan =
            std::string("suppressions=") + KIV_BUILD_SOURCE_DIR + "/cmake/lsan.supp:print_suppressions=0";
        ::setenv("LSAN_OPTIONS", lsan.c_str(), 0);
        ::setenv("UBSAN_OPTIONS", "print_stacktrace=1", 0);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivtest.XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        root_ = pattern;
        owner_ = ::getpid();
        namespace fs = std::filesystem;
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"},           {"XDG_CONFIG_HOME", "config"},
            {"XDG_DATA_HOME", "data"},  {"XDG_CACHE_HOME", "cache"},
            {"XDG_RUNTIME_DIR", "run"}, {"KIVORA_PROGRAM_DIR", "program"},
            {"TMPDIR", "tmp"}};
        std::error_code ec;
        for (const auto& [name, sub] : folders) {
            const std::string path = root_ + "/" + sub;
            fs::create_directory(path, ec);
            ::setenv(name, path.c_str(), 1);
        }
        fs::permissions(root_ + "/run", fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    ~DirectRunSandbox() {
        // A child process that leaves through exit() must not take the
        // parent's sandbox with it.
        if (root_.empty() || ::getpid() != owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

  private:
    std::string root_;
    pid_t owner_ = 0;
};

const DirectRunSandbox sandbox;

} // namespace

// The leak checker asks for these at start-up, before any static object
// exists: the same system-library suppressions as cmake/lsan.supp.
extern "C" const char* __lsan_default_suppressions() {
    return KIV_LSAN_SUPPRESSIONS;
}
