#pragma once
// The background check for open files changed by other programs. Timer 1
// wakes the thread; one pass takes the open-document table's busy flag by
// compare-and-set (and skips the pass when the editor holds it), runs
// KivOutput's check, gives the flag back and then posts UM_CHECK_FILE_MODIFY
// to the main window when a file was marked. Nothing waits for the
// user-interface thread, so the editor never waits for the check.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "abi/GlobalData.h"

class CCheckFileThread {
  public:
    // The value the check stores in nBusy while it reads the table.
    static constexpr std::int32_t kBusyChecking = 2;

    CCheckFileThread() = default;
    ~CCheckFileThread();
    CCheckFileThread(const CCheckFileThread&) = delete;
    CCheckFileThread& operator=(const CCheckFileThread&) = delete;

    // Creates the thread (idle until resumed); false when it cannot be made.
    bool Start(_OpenFileList* table, HWND notify);
    // Wakes the thread for one pass unless the table is busy or a pass runs.
    void Resume();
    // Ends and joins the thread; call before the table is freed.
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }
    bool IsChecking() const { return bChecking.load() != 0; }
    // Waits until no pass is asked for or running.
    void WaitIdle();
    long Passes() const { return passes_.load(); }

    // One pass: -1 when the table was busy (skipped), else the check's result.
    static long CheckOnce(_OpenFileList* table, HWND notify);

    std::atomic<std::int32_t> bChecking{0};

  private:
    void Run();

    _OpenFileList* table_ = nullptr;
    HWND notify_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    bool pending_ = false;
    bool stop_ = false;
    std::atomic<long> passes_{0};
};
