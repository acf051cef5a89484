#include "outside/tuckbox/Tuckbox.h"
#include "platform/core/ExportGuard.h"
#include "platform/core/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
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

// Whether a bundle of size bytes, packed to packed bytes, is refused.
bool TooLarge(std::uint64_t size, std::uint64_t packed) {
    if (size > kTuckboxMaxBundle) return true;
    return size > kTuckboxRatioFloor && size / kTuckboxMaxRatio > packed;
}

// Whether the archive at path holds its entry of size bytes packed so
// tightly that UnzipProject refuses it.
bool PackedTooTight(const std::string& path, std::uint64_t size) {
    if (size <= kTuckboxRatioFloor) return false;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!zip) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    const bool tight = zip_stat_index(zip, 0, 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE) &&
                       TooLarge(size, st.comp_size);
    zip_discard(zip);
    return tight;
}

} // namespace

TUCKBOX_EXPORT int ZipProject(const char* bundleName, const char* archiveName) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        if (!bundleName || !archiveName || !*bundleName || !*archiveName) return TUCKBOX_FAILED;
        // The names come in GBK; libzip opens the system's spelling.
        const auto bundlePath = kiv::ToSystemName(bundleName), archivePath = kiv::ToSystemName(archiveName);
        if (!bundlePath || !archivePath) return TUCKBOX_FAILED;
        const char* bundle = bundlePath->c_str();
        const char* archive = archivePath->c_str();
        struct stat st;
        if (stat(bundle, &st) != 0 || !S_ISREG(st.st_mode)) return TUCKBOX_FAILED;
        // What UnzipProject would refuse is not made.
        if (static_cast<std::uint64_t>(st.st_size) > kTuckboxMaxBundle) return TUCKBOX_TOO_LARGE;
        const std::string temp = TemporaryBeside(archive);
        if (temp.empty()) return TUCKBOX_FAILED;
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
        // Nor an archive UnzipProject would take for a bomb.
        if (ok && PackedTooTight(temp, static_cast<std::uint64_t>(st.st_size))) {
            unlink(temp.c_str());
            return TUCKBOX_TOO_LARGE;
        }
        if (ok) ok = std::rename(temp.c_str(), archive) == 0;
        if (!ok) unlink(temp.c_str());
        return ok ? TUCKBOX_DONE : TUCKBOX_FAILED;
    });
}

TUCKBOX_EXPORT int UnzipProject(const char* archiveName, const char* bundleName) {
    return kiv::GuardedCall(__func__, int(0), [&]() -> int {
        if (!bundleName || !archiveName || !*bundleName || !*archiveName) return TUCKBOX_FAILED;
        const auto bundlePath = kiv::ToSystemName(bundleName), archivePath = kiv::ToSystemName(archiveName);
        if (!bundlePath || !archivePath) return TUCKBOX_FAILED;
        const char* bundle = bundlePath->c_str();
        const char* archive = archivePath->c_str();
        int error = 0;
        zip_t* zip = zip_open(archive, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!zip) return TUCKBOX_FAILED;
        // A sound archive of other entries than one bundle is not a project's.
        if (zip_get_num_entries(zip, 0) != 1) {
            zip_discard(zip);
            return TUCKBOX_NOT_OURS;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        bool ok = zip_stat_index(zip, 0, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
                  (st.valid & ZIP_STAT_COMP_SIZE);
        // Sizes as the archive states them, before anything is written: a
        // bundle larger than any project's, or one packed far tighter than
        // a project's files pack, is refused.
        if (ok && TooLarge(st.size, st.comp_size)) {
            zip_discard(zip);
            return TUCKBOX_TOO_LARGE;
        }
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
                // Never more than the archive stated.
                if (total > st.size) ok = false;
                if (ok &&
                    std::fwrite(buffer, 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
                    ok = false;
            }
            if (out && std::fclose(out) != 0) ok = false;
            if (in && zip_fclose(in) != 0) ok = false;
            ok = ok && total == st.size;
            if (ok) ok = std::rename(temp.c_str(), bundle) == 0;
            if (!ok) unlink(temp.c_str());
        }
        zip_discard(zip);
        return ok ? TUCKBOX_DONE : TUCKBOX_FAILED;
    });
}
