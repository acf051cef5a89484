/*
 * Runs serve on a background thread, tied to the caller by two pipes: one carries command lines
 * in, the other brings answers back. start opens the port and pipes and hands the thread its ends,
 * control writes a line and waits for the answer, and stop joins before closing the caller's ends.
 * The target lives on the thread's own stack, so it needs no lock.
 */
#include "emulator/EmulatorThread.h"

#include "emulator/PtyServer.h"

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace kiv::emu {

EmulatorThread::EmulatorThread(Identity id) : id_(std::move(id)) {}

EmulatorThread::~EmulatorThread() {
    stop();
}

bool EmulatorThread::start(const std::string& portDir, const std::string& portName, std::string& error,
                           const std::string& requestLog) {
    // A port still open under the same name would make claim fail, since its lock is held by this
    // live process.
    stop();
    auto port = std::make_shared<PtyPort>();
    if (!port->open(portDir, portName, error)) return false;
    int toServer[2], fromServer[2];
    if (::pipe2(toServer, O_CLOEXEC) != 0) {
        error = "cannot create a pipe";
        return false;
    }
    if (::pipe2(fromServer, O_CLOEXEC) != 0) {
        ::close(toServer[0]);
        ::close(toServer[1]);
        error = "cannot create a pipe";
        return false;
    }
    std::FILE* log = nullptr;
    if (!requestLog.empty() && !(log = std::fopen(requestLog.c_str(), "a"))) {
        for (int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]})
            ::close(fd);
        error = "cannot open " + requestLog;
        return false;
    }
    devicePath_ = port->slavePath();
    controlWrite_ = toServer[1];
    answers_ = ::fdopen(fromServer[0], "r");
    // stop leaves the flag true, which would end the new loop at once.
    stop_ = false;
    int controlRead = toServer[0], answerWrite = fromServer[1];
    bool realTime = realTime_;
    // The lambda's share of port keeps the link in place until the thread ends.
    thread_ = std::thread([this, port, controlRead, answerWrite, log, realTime] {
        EmulatorTarget target(id_);
        std::FILE* out = ::fdopen(answerWrite, "w");
        serve(target, *port, controlRead, out, log, stop_, realTime);
        std::fclose(out);
        ::close(controlRead);
        if (log) std::fclose(log);
    });
    return true;
}

void EmulatorThread::stop() {
    if (thread_.joinable()) {
        // serve checks this between passes; an idle one waits at most 50 ms in poll.
        stop_ = true;
        thread_.join();
    }
    if (controlWrite_ >= 0) ::close(controlWrite_);
    controlWrite_ = -1;
    if (answers_) std::fclose(answers_);
    answers_ = nullptr;
}

std::string EmulatorThread::control(const std::string& command) {
    if (controlWrite_ < 0 || !answers_) return "error not running";
    std::string line = command + "\n";
    if (::write(controlWrite_, line.data(), line.size()) != ssize_t(line.size())) return "error not running";
    // Blocks until serve flushes an answer; a blank command gets none. A "state" answer fits: 256
    // bytes make 512 hex digits after a short prefix.
    char buf[1024];
    if (!std::fgets(buf, sizeof buf, answers_)) return "error not running";
    std::string answer = buf;
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

} // namespace kiv::emu
