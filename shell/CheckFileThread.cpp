/*
 * Runs a worker thread that sleeps on wake_ until Resume asks for a pass or Stop ends it. The
 * mutex guards pending_ and stop_ between the threads, while bChecking is atomic so that it can be
 * read without the lock.
 */
#include "shell/CheckFileThread.h"

#include "abi/Messages.h"
#include "outside/output/CheckFileCtrl.h"
#include "platform/core/MessageBus.h"

CCheckFileThread::~CCheckFileThread() {
    Stop();
}

bool CCheckFileThread::Start(_OpenFileList* table, HWND notify) {
    // With a thread already present, the new table and window are ignored.
    if (thread_.joinable()) return true;
    table_ = table;
    notify_ = notify;
    stop_ = false;
    bChecking = 0;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CCheckFileThread::Resume() {
    if (!thread_.joinable() || !table_) return;
    // Only saves a useless wake-up; the compare-and-set in CheckOnce is what really claims the
    // table.
    if (AtomicField(table_->nBusy).load() != 0 || bChecking.load() != 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

void CCheckFileThread::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    // A pass in progress finishes first, so the table is no longer in use once this returns.
    thread_.join();
    idle_.notify_all();
}

void CCheckFileThread::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return stop_ || (!pending_ && bChecking.load() == 0); });
}

long CCheckFileThread::CheckOnce(_OpenFileList* table, HWND notify) {
    if (!table) return 0;
    std::int32_t idle = 0;
    auto busy = AtomicField(table->nBusy);
    if (!busy.compare_exchange_strong(idle, kBusyChecking)) return -1;
    long changed = 0;
    {
        CCheckFileCtrl check(table);
        changed = check.CheckFileModify();
    }
    busy.store(0);
    if (changed) PostMessage(notify, UM_CHECK_FILE_MODIFY, 0, 0);
    return changed;
}

void CCheckFileThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_; });
        if (stop_) break;
        // Both fields change under the lock, so WaitIdle cannot find the request gone and the pass
        // not yet running.
        bChecking = 1;
        pending_ = false;
        // Holding the lock through the pass would block Resume and Stop for its whole length.
        lock.unlock();
        CheckOnce(table_, notify_);
        ++passes_;
        lock.lock();
        bChecking = 0;
        idle_.notify_all();
    }
    bChecking = 0;
}
