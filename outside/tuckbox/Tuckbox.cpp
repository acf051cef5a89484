#include "outside/tuckbox/Tuckbox.h"
#include "platform/core/ExportGuard.h"
#include "platform/core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define TUCKBOX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new, empty file beside path, for writing the result before it is renamed
// over path. "" when none can be made.
std::string TemporaryBeside(const std::string& path) {
    std::string pattern = FolderOf(path) + "/.tuckbox.XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    // The finished file gets the usual permissions, not mkstemp's 0600.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return pattern;
}

} // namespace

TUCKBOX_EXPORT int ZipProject(const char* bundleName, const char* archiveName) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        if (!bundleName || !archiveName || !*bundleName || !*archiveName) return 0;
        // The names come in GBK; libzip opens the system's spelling.
        const auto bundlePath = kiv::ToSystemName(bundleName), archivePath = kiv::ToSystemName(archiveName);
        if (!bundlePath || !archivePath) return 0;
        const char* bundle = bundlePath->c_str();
        const char* archive = archivePath->c_str();
        struct stat st;
        if (stat(bundle, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
        const std::string temp = TemporaryBeside(archive);
        if (temp.empty()) return 0;
        int error = 0;
        zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        bool ok = zip != nullptr;
        if (ok) {
            zip_source_t* source = zip_source_file(zip, bundle, 0, -1);
            ok = source != nullptr;
            if (ok && zip_file_add(zip, NameOf(bundle).c_str(), source, ZIP_FL_ENC_GUESS) < 0) {
                zip_source_free(source);
                ok = false;
            }
            if (ok)
                ok = zip_close(zip) == 0;
            else
                zip_discard(zip);
        }
        if (ok) ok = std::rename(temp.c_str(), archive) == 0;
        if (!ok) unlink(temp.c_str());
        return ok ? 1 : 0;
    });
}

TUCKBOX_EXPORT int UnzipProject(const char* archiveName, const char* bundleName) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        if (!bundleName || !archiveName || !*bundleName || !*archiveName) return 0;
        const auto bundlePath = kiv::ToSystemName(bundleName), archivePath = kiv::ToSystemName(archiveName);
        if (!bundlePath || !archivePath) return 0;
        const char* bundle = bundlePath->c_str();
        const char* archive = archivePath->c_str();
        int error = 0;
        zip_t* zip = zip_open(archive, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!zip) return 0;
        bool ok = zip_get_num_entries(zip, 0) == 1;
        zip_stat_t st;
        zip_stat_init(&st);
        ok = ok && zip_stat_index(zip, 0, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE);
        std::string temp;
        if (ok) {
            temp = TemporaryBeside(bundle);
            ok = !temp.empty();
        }
        if (ok) {
            zip_file_t* in = zip_fopen_index(zip, 0, 0);
            FILE* out = in ? std::fopen(temp.c_str(), "wb") : nullptr;
            ok = in && out;
            zip_uint64_t total = 0;
            char buffer[65536];
            while (ok) {
                const zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
                if (n < 0) ok = false; // damaged data, or a CRC that does not match
                if (n <= 0) break;
                total += static_cast<zip_uint64_t>(n);
                if (std::fwrite(buffer, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
                    ok = false;
            }
            if (out && std::fclose(out) != 0) ok = false;
            if (in && zip_fclose(in) != 0) ok = false;
            ok = ok && total == st.size;
            if (ok) ok = std::rename(temp.c_str(), bundle) == 0;
            if (!ok) unlink(temp.c_str());
        }
        zip_discard(zip);
        return ok ? 1 : 0;
    });
}
