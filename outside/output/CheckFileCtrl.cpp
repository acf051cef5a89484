/*
 * Finds open documents whose file time differs from the recorded one, in either direction, by
 * turning the stat time into a FILETIME and comparing both halves. A marked item is skipped while
 * its flag stays set, so one change is counted once.
 */
#include "outside/output/CheckFileCtrl.h"
#include "platform/core/FileSystem.h"

#include <sys/stat.h>

#include <cstring>

namespace {
constexpr std::uint64_t kUnixEpochIn1601 = 116444736000000000ULL;
}

bool GetFileWriteTime(const char* path, FILETIME& out) {
    struct stat st {};
    if (!path || kiv::SysStat(path, &st) != 0) return false;
    // A time of 1 s and 250 ns adds 10000000 + 2 ticks; what is left below 100 ns is dropped.
    const std::uint64_t t = kUnixEpochIn1601 + std::uint64_t(st.st_mtim.tv_sec) * 10000000ULL +
                            std::uint64_t(st.st_mtim.tv_nsec) / 100;
    out.dwLowDateTime = DWORD(t & 0xFFFFFFFFu);
    out.dwHighDateTime = DWORD(t >> 32);
    return true;
}

long CCheckFileCtrl::CheckFileModify() {
    if (!table_) return 0;
    long changed = 0;
    const int count = table_->nCount < 0 ? 0 : table_->nCount > 512 ? 512 : table_->nCount;
    for (int i = 0; i < count; ++i) {
        _OpenFileItem& item = table_->Items[i];
        if (!item.bValid || item.bChangedOnDisk) continue;
        // szPath may fill its array with no NUL, so the copy has one byte more to end it.
        char path[sizeof item.szPath + 1];
        std::memcpy(path, item.szPath, sizeof item.szPath);
        path[sizeof item.szPath] = 0;
        FILETIME now{};
        if (!path[0] || !GetFileWriteTime(path, now)) continue;
        if (now.dwLowDateTime != item.ftLastWrite.dwLowDateTime ||
            now.dwHighDateTime != item.ftLastWrite.dwHighDateTime) {
            item.bChangedOnDisk = 1;
            ++changed;
        }
    }
    return changed;
}
