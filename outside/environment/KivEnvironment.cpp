// The environment library's entry points.
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <type_traits>

#include "abi/EnvironmentExports.h"
#include "platform/core/ExportGuard.h"
#include "outside/environment/EnvironmentDefaults.h"
#include "outside/environment/EnvironmentStore.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

// A missing store gives the defaults and writes them, so the file exists from
// the first start on. An unreadable, damaged or foreign store gives the
// defaults too but is left in place until the next WriteEnvironment.
KIV_EXPORT int InitKivoraParameter(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        if (!g) return 0;
        const std::string path = kiv::env::StorePath();
        std::string data;
        if (kiv::ReadWholeFile(path, data) && kiv::env::ParseStore(data, *g)) return 1;

        kiv::env::ApplyDefaults(*g);
        struct stat st;
        const bool missing = kiv::SysLstat(path, &st) != 0 && errno == ENOENT;
        if (missing && kiv::MakeFolders(kiv::KivoraConfigDir()))
            kiv::WriteFileAtomic(path, kiv::env::SerializeStore(*g));
        return 1;
    });
}

KIV_EXPORT int WriteEnvironment(GLOBALDATA* g) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        if (!g) return 0;
        if (!kiv::MakeFolders(kiv::KivoraConfigDir())) return 0;
        return kiv::WriteFileAtomic(kiv::env::StorePath(), kiv::env::SerializeStore(*g)) ? 1 : 0;
    });
}

// The exported signatures must stay those callers look up.
static_assert(std::is_same_v<decltype(&InitKivoraParameter), PFN_InitKivoraParameter>);
static_assert(std::is_same_v<decltype(&WriteEnvironment), PFN_WriteEnvironment>);
