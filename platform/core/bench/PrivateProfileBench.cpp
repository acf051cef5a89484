// Times the INI engine the way project files use it: many single-key writes
// (each an atomic rewrite), one batched write, and reads key by key.
#include "platform/core/Clock.h"
#include "platform/core/PrivateProfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the folder's real name over the X's, so it
    // needs the string's own buffer.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivbench.XXXXXX";
    if (!mkdtemp(dir.data())) return 1;
    const std::string file = dir + "/bench.ini";
    const int keys = 500;
    // Twenty keys share a section: key 0 is in File0 and key 499 in File24, 25 sections in all.
    auto section = [](int i) { return "File" + std::to_string(i / 20); };
    auto key = [](int i) { return "Key" + std::to_string(i); };

    auto t0 = kiv::MonotonicMs();
    for (int i = 0; i < keys; ++i)
        kiv::WritePrivateProfileString(section(i), key(i), "value " + std::to_string(i), file);
    auto t1 = kiv::MonotonicMs();
    kiv::EditPrivateProfile(file, [&](kiv::PrivateProfile& doc) {
        for (int i = 0; i < keys; ++i)
            doc.Set(section(i), key(i), "batched " + std::to_string(i));
        return true;
    });
    auto t2 = kiv::MonotonicMs();
    // Printed at the end as a check on the reads: values "batched 0" to "batched 499" hold 5390
    // bytes, so 20 rounds that find each key give 107800.
    std::size_t total = 0;
    for (int round = 0; round < 20; ++round)
        for (int i = 0; i < keys; ++i)
            total += kiv::GetPrivateProfileString(section(i), key(i), "", file).size();
    auto t3 = kiv::MonotonicMs();

    std::printf("%d single-key writes: %llu ms\n", keys, static_cast<unsigned long long>(t1 - t0));
    std::printf("%d keys in one edit:  %llu ms\n", keys, static_cast<unsigned long long>(t2 - t1));
    std::printf("%d cached reads:    %llu ms (%zu bytes)\n", keys * 20,
                static_cast<unsigned long long>(t3 - t2), total);
    // The file goes first, since rmdir removes only an empty folder.
    unlink(file.c_str());
    rmdir(dir.c_str());
    return 0;
}
