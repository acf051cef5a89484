#pragma once
// Interrupts a rewrite of files the way a full disk or a crash does, to show
// that every file is replaced whole or left byte for byte as it was.
//
// The write runs in a forked child under a file-size limit (RLIMIT_FSIZE):
// past the limit a write either fails (SIGXFSZ ignored, as on a full disk) or
// the signal kills the child on the spot, in the middle of its work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/TestSupport.h"

namespace kiv::test {

enum class Interruption { None, WriteFails, Killed };

// While it lives, the files this process writes may grow to limit bytes, and
// a write past that fails (SIGXFSZ ignored), as on a full disk. Set() says
// whether the limit took.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = limit;
        set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return set_; }

  private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool set_ = false;
};

// Runs write in a forked child whose files may grow to limit bytes; the child
// exits with 0 when write returned true, else 1. Returns the wait status.
inline int RunInterrupted(const std::function<bool()>& write, Interruption how, rlim_t limit = 0) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (how != Interruption::None) {
            signal(SIGXFSZ, how == Interruption::Killed ? SIG_DFL : SIG_IGN);
            const rlimit r{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
        }
        _exit(write() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The contents of each file; nothing for a missing one.
using FileSnapshot = std::map<std::string, std::optional<std::string>>;

inline FileSnapshot SnapshotFiles(const std::vector<std::string>& files) {
    FileSnapshot s;
    for (const std::string& f : files)
        s[f] = FileExists(f) ? std::optional<std::string>(ReadFile(f)) : std::nullopt;
    return s;
}

inline void RestoreFiles(const FileSnapshot& s) {
    for (const auto& [file, data] : s)
        if (data)
            WriteFile(file, *data);
        else
            std::remove(file.c_str());
}

// Interrupts write at limits spread over the size of what it writes, both
// ways: afterwards every file of files is as it was before or as an
// uninterrupted write leaves it, never anything between. The files are as
// before when this returns. write must leave the same bytes on every run.
// A limit tells a step apart only when it leaves a file smaller than the
// whole write does: start from old contents that make it so.
inline void ExpectWholeOrUntouched(const std::vector<std::string>& files,
                                   const std::function<bool()>& write) {
    const FileSnapshot before = SnapshotFiles(files);
    ASSERT_EQ(RunInterrupted(write, Interruption::None), 0) << "the uninterrupted write failed";
    const FileSnapshot after = SnapshotFiles(files);
    RestoreFiles(before);
    std::size_t largest = 0;
    for (const auto& [file, data] : after)
        largest = std::max(largest, data ? data->size() : 0);
    ASSERT_GT(largest, 0u);
    std::vector<rlim_t> limits = {0, 1};
    for (int k = 1; k < 8; ++k)
        limits.push_back(rlim_t(largest * std::size_t(k) / 8));
    for (const auto& [file, data] : after)
        if (data && !data->empty()) limits.push_back(rlim_t(data->size() - 1));
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());

    for (Interruption how : {Interruption::WriteFails, Interruption::Killed})
        for (rlim_t limit : limits) {
            const int status = RunInterrupted(write, how, limit);
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
            EXPECT_TRUE(WIFEXITED(status) || (how == Interruption::Killed && killed))
                << "limit " << limit << ": status " << status;
            for (const auto& [file, data] : SnapshotFiles(files)) {
                const bool whole = data == before.at(file) || data == after.at(file);
                EXPECT_TRUE(whole) << file << (how == Interruption::Killed ? " killed" : " write failed")
                                   << " at a limit of " << limit << " bytes: "
                                   << (data ? std::to_string(data->size()) + " bytes" : "missing");
            }
            RestoreFiles(before);
        }
}

} // namespace kiv::test
