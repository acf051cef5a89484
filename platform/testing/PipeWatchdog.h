#pragma once
// For tests that hand a reader a named pipe, which it should refuse at once.
// A reader that opens the pipe instead waits for a writer for ever; the
// watchdog, after a few seconds, plays the writer (opens the pipe for
// writing and closes it again, as often as needed) so that the reader gets
// an empty file and the test ends with a failure instead of hanging.
//
//     PipeWatchdog dog(fifo);
//     EXPECT_FALSE(reader(fifo));
//     EXPECT_FALSE(dog.Released()) << "the reader waited on the pipe";
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kiv::test {

// Makes a named pipe at path; false when it cannot.
inline bool MakePipe(const std::string& path) {
    return ::mkfifo(path.c_str(), 0644) == 0;
}

class PipeWatchdog {
  public:
    explicit PipeWatchdog(std::string pipe, std::chrono::seconds patience = std::chrono::seconds(5))
        : pipe_(std::move(pipe)), thread_([this, patience] { Watch(patience); }) {}
    ~PipeWatchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // The reader had to be let go: it waited on the pipe.
    bool Released() const { return released_; }

  private:
    void Watch(std::chrono::seconds patience) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, patience, [this] { return done_; })) return;
        while (!done_) {
            // Succeeds only while a reader waits: it then reads an empty file.
            const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                released_ = true;
                ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
        }
    }

    std::string pipe_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

} // namespace kiv::test
