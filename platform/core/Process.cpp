/*
 * Runs one child at a time per object by way of posix_spawn. Start resolves the program, checks
 * the folders and converts the texts to the system's spelling before it opens the output file, so
 * a refusal up to that point leaves the disk untouched. A successful spawn is recorded in pid_,
 * which Wait sets back to -1 once it has collected the exit status; after that Start may be called
 * again. Kill sends signals but leaves pid_ set, so a Wait must follow it, as the destructor does.
 */
#include "platform/core/Process.h"

#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kiv {

namespace {

bool IsExecutableFile(const std::string& path) {
    // Folders usually pass the X_OK test as well, so the test for a regular file has to come with
    // it.
    return IsRegularFile(path) && SysAccess(path, X_OK) == 0;
}

std::string EnvName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The child's environment in the system's spelling: ours as it stands, the
// variables given converted. Nothing when one of those is not GBK (*bad
// names it).
std::optional<std::vector<std::string>> BuildEnvironment(const ProcessOptions& o, std::string* bad) {
    std::vector<std::string> env;
    if (!o.clearEnv)
        for (char** e = environ; e && *e; ++e)
            env.emplace_back(*e);
    // The old entry is erased before the new one is appended, so a name occurs once: "A=1" of ours
    // with A given as "2" leaves "A=2". When o.env names a variable twice, the later pair wins.
    for (const auto& [name, value] : o.env) {
        std::optional<std::string> entry = ToSystemName(name + "=" + value);
        if (!entry) {
            *bad = name + "=" + value;
            return std::nullopt;
        }
        const std::string systemName = EnvName(*entry);
        std::erase_if(env, [&](const std::string& e) { return EnvName(e) == systemName; });
        env.push_back(std::move(*entry));
    }
    // Runs last, so a name present in both env and unsetEnv ends up absent.
    for (const auto& name : o.unsetEnv)
        std::erase_if(env, [&](const std::string& entry) { return EnvName(entry) == name; });
    return env;
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

} // namespace

std::vector<std::string> SplitPathList(const std::string& pathList) {
    std::vector<std::string> folders;
    std::size_t i = 0;
    // For "/bin::/usr/bin", i goes 0, 5, 6: the pass at 5 finds ':' at once and adds nothing, and
    // the last pass sets i to size + 1, which ends the loop.
    while (i <= pathList.size()) {
        std::size_t j = pathList.find(':', i);
        if (j == std::string::npos) j = pathList.size();
        if (j > i) folders.push_back(pathList.substr(i, j - i));
        i = j + 1;
    }
    return folders;
}

std::optional<std::string> FindOnPath(const std::string& name, const std::string& pathList) {
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    for (const std::string& folder : SplitPathList(pathList)) {
        std::string candidate = JoinPath(folder, name);
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

Process::~Process() {
    // Reaping after the kill keeps the child from staying behind as a zombie. This Wait has no
    // time-out, so destruction blocks until the child is gone.
    if (pid_ > 0) {
        Kill();
        Wait();
    }
}

bool Process::Start(const ProcessOptions& o, std::string* error) {
    // A child that has already ended still counts as running here until Wait has collected it.
    if (pid_ > 0) {
        SetError(error, "A process is already running");
        return false;
    }
    std::string program = o.program;
    if (program.empty()) {
        SetError(error, "No program given");
        return false;
    }
    std::string bad;
    auto notGbk = [&] {
        SetError(error, "Cannot run \"" + o.program + "\": \"" + bad + "\" is not a GBK text");
        return false;
    };
    std::optional<std::vector<std::string>> env = BuildEnvironment(o, &bad);
    if (!env) return notGbk();
    if (program.find('/') == std::string::npos) {
        std::string pathList;
        // The search uses the PATH the child will have, not ours; 5 is the length of "PATH=". With
        // clearEnv and no PATH given the list stays empty and a bare name is not found.
        for (const auto& entry : *env)
            if (EnvName(entry) == "PATH") pathList = FromSystemName(entry.substr(5)).value_or(std::string());
        auto found = FindOnPath(program, pathList);
        if (!found) {
            SetError(error, "Cannot find the program \"" + program + "\"");
            return false;
        }
        program = *found;
    } else if (program[0] != '/' && !o.workDir.empty()) {
        program = JoinPath(o.workDir, program);
    }
    if (!IsExecutableFile(program)) {
        SetError(error, "Cannot run \"" + program + "\": " +
                            (SysAccess(program, F_OK) == 0 ? "not an executable file" : "no such file"));
        return false;
    }
    if (!o.workDir.empty() && !IsFolder(o.workDir)) {
        SetError(error, "Cannot run \"" + program + "\" in \"" + o.workDir + "\": no such folder");
        return false;
    }
    // What the child is given, in the system's spelling.
    std::vector<std::string> words{o.program};
    words.insert(words.end(), o.args.begin(), o.args.end());
    for (std::string& w : words) {
        std::optional<std::string> system = ToSystemName(w);
        if (!system) {
            bad = w;
            return notGbk();
        }
        w = std::move(*system);
    }
    // Both conversions are done before either is tested; when both fail, the message names the
    // program.
    const std::optional<std::string> systemProgram = ToSystemName(program);
    const std::optional<std::string> systemWorkDir = ToSystemName(o.workDir);
    if (!systemProgram || !systemWorkDir) {
        bad = systemProgram ? o.workDir : program;
        return notGbk();
    }

    int outFd = o.outputFd;
    int ownFd = -1;
    // A descriptor given by the caller wins over outputPath. ownFd marks a file opened here, so
    // that the close after the spawn leaves the caller's descriptor open.
    if (outFd < 0) {
        const char* target = o.outputPath.empty() ? "/dev/null" : o.outputPath.c_str();
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (o.appendOutput ? O_APPEND : O_TRUNC);
        ownFd = SysOpen(target, flags, 0666);
        if (ownFd < 0) {
            SetError(error, "Cannot open \"" + std::string(target) + "\": " + std::strerror(errno));
            return false;
        }
        outFd = ownFd;
    }

    // The child performs these actions in the order they are added. Closing from 3 upwards must
    // follow the two dup2 calls, or outFd could be gone before it is copied to 1 and 2.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!o.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, systemWorkDir->c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    // Blocked and ignored signals survive an exec, so the child gets an empty mask and default
    // handling instead of inheriting ours. Process group 0 makes the child leader of a new group
    // whose id is its own pid, which Kill relies on. Each setting takes effect only through its
    // flag.
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    // argv and envp point into the strings of words and env, so neither vector may change before
    // posix_spawn returns. Both arrays must end in a null pointer.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : *env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, systemProgram->c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child has its own copies by now, so our descriptor is closed whether or not the spawn
    // succeeded.
    if (ownFd >= 0) close(ownFd);
    // posix_spawn returns the error number itself, so rc is used here and not errno.
    if (rc != 0) {
        SetError(error, "Cannot run \"" + program + "\": " + std::strerror(rc));
        return false;
    }
    pid_ = pid;
    return true;
}

void Process::Kill() {
    // The guard matters: with pid_ at -1 the calls would become kill(1) and kill(-1), and the
    // latter addresses every process we may signal.
    if (pid_ > 0) {
        // The negative number addresses the whole group, including programs the child started that
        // stayed in it. The second call reaches the child itself should the group signal fail.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
    }
}

ProcessResult Process::Wait(std::optional<std::uint32_t> timeoutMs, Clock& clock,
                            const std::function<bool()>& stopRequested) {
    ProcessResult result;
    if (pid_ <= 0) {
        result.error = "No process to wait for";
        return result;
    }
    result.started = true;
    int status = 0;
    // Whether waitpid gave this child's status. It fails when the child was
    // reaped elsewhere (SIGCHLD ignored, another waiter): its status is then
    // unknown and must not read as a success.
    bool reaped = false;
    int waitError = 0;
    // Retries when a signal interrupts the wait, and keeps errno at once, before a later call can
    // change it.
    auto waitBlocking = [&] {
        pid_t r;
        while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        reaped = r == pid_;
        waitError = reaped ? 0 : errno;
    };
    if (!timeoutMs && !stopRequested) {
        waitBlocking();
    } else {
        const std::uint64_t start = clock.NowMs();
        // The pause doubles up to a limit: 1, 2, 4, 8, 16, then 20 ms. Short programs are noticed
        // quickly and long ones cost few wake-ups.
        std::uint32_t step = 1;
        for (;;) {
            // Asked before the time-out is tested, so a child that has already ended is reported
            // with its own status even when timeoutMs is 0.
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped = true;
                break;
            }
            if (r < 0 && errno != EINTR) {
                waitError = errno;
                break;
            }
            if (timeoutMs && clock.NowMs() - start >= *timeoutMs) {
                // The blocking wait also fills status, so a child that ended by itself just before
                // the signal gives timedOut together with exited and its own exit code.
                Kill();
                waitBlocking();
                result.timedOut = true;
                break;
            }
            if (stopRequested && stopRequested()) {
                Kill();
                waitBlocking();
                result.stopped = true;
                break;
            }
            clock.SleepMs(step);
            step = std::min<std::uint32_t>(step * 2, 20);
        }
    }
    // Cleared even when the status could not be learned; otherwise the destructor could later
    // signal a pid the system has given to another process.
    pid_ = -1;
    if (!reaped) {
        result.error = std::string("Cannot learn how the program ended: ") + std::strerror(waitError);
        return result;
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        // A child ended by SIGKILL (9) gives exitCode 137, while exited stays false.
        result.exitCode = 128 + result.signal;
    }
    return result;
}

ProcessResult RunProcess(const ProcessOptions& options, std::optional<std::uint32_t> timeoutMs,
                         Clock& clock) {
    Process p;
    ProcessResult result;
    if (!p.Start(options, &result.error)) return result;
    return p.Wait(timeoutMs, clock);
}

} // namespace kiv
