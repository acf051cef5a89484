#pragma once
// The fakes write what happened to them into the file named by
// KIV_FAKE_LOG, one line each, so a test can read it after they are unloaded.
#include <cstdio>
#include <cstdlib>

inline void FakeLog(const char* line) {
    const char* path = std::getenv("KIV_FAKE_LOG");
    if (!path || !*path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fputs(line, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}
