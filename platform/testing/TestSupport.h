#pragma once
// Small helpers for tests: temporary folders, whole-file reads and writes,
// the built programs and plug-ins of the program folder, and outside programs
// run through the shell.
//
// Tests run (through cmake/run-test.sh) with KIV_BIN_DIR = the build's program
// folder and KIVORA_PROGRAM_DIR = an empty temporary folder; a test stages the
// programs it needs into the latter.
#include <malloc.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count (its allocator replaces the C library's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kiv::test {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kivtest.XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Make folders a test made read-only writable again, then remove.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path()/name
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

// The whole file as it is on disk; throws when it cannot be opened.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The whole file, or "" when it cannot be opened: for files a run may
// rightly leave unwritten (a listing, a tool's log read for a failure message).
inline std::string ReadFileIfThere(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    return s.str();
}

// ReadFile as bytes.
inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    const std::string bytes = ReadFile(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

inline bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Writes data to path, creating missing folders.
inline void WriteFile(const std::string& path, std::string_view data) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Removes everything in folder, read-only entries included; the folder
// stays. A missing folder is left missing.
inline void EmptyFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(e.path(), ec);
    }
}

inline std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The build's program folder ($KIV_BIN_DIR).
inline std::string BinDir() {
    return EnvOrEmpty("KIV_BIN_DIR");
}

// The program folder the code under test sees ($KIVORA_PROGRAM_DIR).
inline std::string ProgramDirForTest() {
    return EnvOrEmpty("KIVORA_PROGRAM_DIR");
}

// Path of a built program or plug-in in $KIV_BIN_DIR; "" when it is not there.
inline std::string FindBuiltProgram(std::string_view name) {
    std::string bin = BinDir();
    if (bin.empty()) return std::string();
    std::string p = bin + "/" + std::string(name);
    return FileExists(p) ? p : std::string();
}

// Puts a symbolic link to `source` into the test's program folder under
// `stagedName` (the source's file name when empty) and returns its path.
// source is a path, or a name looked up in $KIV_BIN_DIR. Throws when the
// source is missing or there is no program folder.
inline std::string StageFile(const std::string& source, std::string_view stagedName = {}) {
    std::string from = source.find('/') == std::string::npos ? FindBuiltProgram(source) : source;
    if (from.empty() || !FileExists(from)) throw std::runtime_error("nothing to stage: " + source);
    std::string dir = ProgramDirForTest();
    if (dir.empty()) throw std::runtime_error("KIVORA_PROGRAM_DIR is not set");
    std::string name =
        stagedName.empty() ? std::filesystem::path(from).filename().string() : std::string(stagedName);
    std::string to = dir + "/" + name;
    std::error_code ec;
    std::filesystem::remove(to, ec);
    std::filesystem::create_directories(dir);
    std::filesystem::create_symlink(std::filesystem::absolute(from), to);
    return to;
}

// Stages a built program or plug-in (by its name in $KIV_BIN_DIR).
inline std::string StageProgram(std::string_view name, std::string_view stagedName = {}) {
    return StageFile(std::string(name), stagedName);
}

// What a shell command wrote on its standard output, and its wait status
// (-1 when it could not be started).
struct ShellResult {
    int status = -1;
    std::string output;
};

// Runs command with /bin/sh; its standard error is captured only when the
// command redirects it (" 2>&1").
inline ShellResult RunShell(const std::string& command) {
    ShellResult r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    r.status = ::pclose(pipe);
    return r;
}

// s as one word for /bin/sh, whatever it holds.
inline std::string ShellQuote(std::string_view s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Whether the shell finds the program name (an outside tool the test
// compares with; a test skips when it is missing).
inline bool HaveTool(std::string_view name) {
    return RunShell("command -v " + ShellQuote(name) + " >/dev/null 2>&1").status == 0;
}

// srec_cat's reading of an Intel HEX file: length bytes from address from,
// gaps as srec_cat fills them; empty when srec_cat fails.
inline std::vector<std::uint8_t> SrecCatHexBytes(const std::string& hexPath, unsigned from, unsigned length) {
    const std::string bin = hexPath + ".srec.bin";
    char range[80];
    std::snprintf(range, sizeof range, " -intel -crop 0x%X 0x%X -offset -0x%X -o ", from, from + length,
                  from);
    if (RunShell("srec_cat " + ShellQuote(hexPath) + range + ShellQuote(bin) + " -binary 2>&1").status != 0)
        return {};
    return ReadFileBytes(bin);
}

// Bytes the process has read through read() and its kin so far (the
// kernel's count in /proc/self/io); 0 when the system does not count. For
// tests that a file is refused before it is read.
inline std::uint64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// Heap bytes the process holds now (allocated and not yet freed): the
// sanitizer's count in the test tree, the C library's otherwise.
inline std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// The names a shared object exports: its defined dynamic symbols, as
// `nm -D --defined-only` lists them. Empty when the file cannot be read.
inline std::set<std::string> ModuleExports(const std::string& path) {
    std::set<std::string> names;
    std::istringstream lines(RunShell("nm -D --defined-only " + ShellQuote(path) + " 2>/dev/null").output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, name;
        while (words >> word)
            name = word;
        if (!name.empty()) names.insert(name);
    }
    return names;
}

// Repeats step until done() holds, for at most timeoutMs of wall time; whether
// it held. For a peer the test has no clock of (a thread or process that
// answers when the machine schedules it): the wait ends as soon as the state
// is reached, so the deadline can be generous enough for a loaded machine.
// step should pause a little when it only asks.
inline constexpr int kPeerDeadlineMs = 30000;
template <typename Done, typename Step>
bool RepeatUntil(Done done, Step step, int timeoutMs = kPeerDeadlineMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        step();
    }
    return true;
}

} // namespace kiv::test
