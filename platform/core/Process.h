#pragma once
// Starting programs without a shell: an argument vector, a working folder,
// extra environment, stdin from /dev/null, stdout and stderr together into a
// file, and no descriptor of ours leaking into the child. The program, its
// arguments, folders and the variables given are GBK, as all text here; the
// child gets them in the system's spelling (platform/core/FileSystem.h).
#include "platform/core/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kiv {

struct ProcessOptions {
    // The program: a path (relative paths count from workDir when it is
    // given), or a bare name, looked up in the PATH of the resulting
    // environment. argv[0] is the program as given.
    std::string program;
    std::vector<std::string> args; // argv[1...]
    std::string workDir;           // "" keeps ours
    // The child's environment: ours (or none with clearEnv), then env set
    // (replacing a variable of the same name), then the names in unsetEnv
    // removed.
    bool clearEnv = false;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unsetEnv;
    // stdout and stderr: the file outputPath (created 0666 less umask,
    // appended to or truncated), or the descriptor outputFd, or /dev/null
    // when neither is given.
    std::string outputPath;
    bool appendOutput = false;
    int outputFd = -1;
};

struct ProcessResult {
    bool started = false;  // false: error says why
    bool exited = false;   // ended by exit(); exitCode is its status
    bool timedOut = false; // killed because the time-out passed
    bool stopped = false;  // killed because the stop request was made
    int exitCode = -1;     // exit status, or 128 + signal when killed by one
    int signal = 0;
    std::string error;
};

class Process {
  public:
    Process() = default;
    ~Process(); // a child still running is killed and reaped
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the child. False (with *error) when it cannot be started: the
    // program is missing or not executable, the folder or output file cannot
    // be opened.
    bool Start(const ProcessOptions& options, std::string* error = nullptr);

    // Waits for the child to end. With a time-out (milliseconds on clock) a
    // child still running afterwards is killed with its process group and
    // reaped; the result says timedOut.
    // With stopRequested, it is asked while the child runs (every few
    // milliseconds); when it answers true the child is killed with its
    // process group and reaped, and the result says stopped.
    ProcessResult Wait(std::optional<std::uint32_t> timeoutMs = std::nullopt, Clock& clock = Clock::System(),
                       const std::function<bool()>& stopRequested = {});

    // Kills the child and its process group (SIGKILL); Wait reaps it.
    void Kill();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// Start + Wait in one call.
ProcessResult RunProcess(const ProcessOptions& options, std::optional<std::uint32_t> timeoutMs = std::nullopt,
                         Clock& clock = Clock::System());

// The folders of a ':'-separated list such as PATH, in order; empty entries
// are left out, not taken as the current folder.
std::vector<std::string> SplitPathList(const std::string& pathList);

// The first executable regular file called name in the ':'-separated folder
// list (empty entries are skipped, not taken as the current folder).
std::optional<std::string> FindOnPath(const std::string& name, const std::string& pathList);

} // namespace kiv
