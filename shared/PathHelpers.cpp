/*
 * Turns paths in either slash style into memory form, computes joined, relative and renamed paths,
 * and creates, copies, deletes, reads and writes files by such paths. The functions that fill a
 * dst buffer follow one route: S() makes a string of each argument, the path helpers convert it
 * and compute the result, and Put() copies that to the caller or refuses it. Since the result is
 * complete before Put() runs, dst may be the same buffer as an input. Text loaded by
 * CustomReadFileToBuff() can be walked line by line with CustomReadLineFromBuff().
 */
#include "shared/PathHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"

namespace kiv::misc {
namespace {

// The cast matters because isalpha() is undefined for negative char values, which bytes above 7FH
// can be.
bool HasDrive(std::string_view p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

struct SplitPath {
    std::string root; // "/" or "X:"
    std::vector<std::string> parts;
};

// An absolute, normalised path split into its root and components.
SplitPath Split(std::string_view input) {
    std::string p = MemoryPath(input);
    SplitPath out;
    std::string rest;
    if (HasDrive(p)) {
        // The letter is upper-cased so that "c:" and "C:" compare as the same root in
        // RelativePath().
        out.root = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])))) + ":";
        // The added '/' makes the rest rooted, so "C:a" and "C:/a" give the same parts.
        rest = kiv::NormalizePath("/" + p.substr(2));
    } else {
        out.root = "/";
        rest = kiv::MakeAbsolute(p);
    }
    std::size_t pos = 0;
    while (pos < rest.size()) {
        std::size_t next = rest.find('/', pos);
        if (next == std::string::npos) next = rest.size();
        // Empty components, such as the one before the leading '/', are dropped; parts holds names
        // only.
        if (next > pos) out.parts.emplace_back(rest.substr(pos, next - pos));
        pos = next + 1;
    }
    return out;
}

} // namespace

std::string MemoryPath(std::string_view path) {
    return kiv::FromStoredPath(path);
}

// A name that is itself rooted or has a drive replaces the folder instead of being joined to it.
// Otherwise "/a/b" with "../c" gives "/a/c".
std::string CombinePath(std::string_view folder, std::string_view name) {
    const std::string f = MemoryPath(folder);
    const std::string n = MemoryPath(name);
    if (f.empty() || (!n.empty() && (n[0] == '/' || HasDrive(n)))) return kiv::NormalizePath(n);
    return kiv::NormalizePath(kiv::JoinPath(f, n));
}

// The folder is cut off first, so a dot in a folder name plays no part: "/a.b/c.txt" becomes
// "c.txt", then "c".
std::string FileTitle(std::string_view path) {
    const std::string name = kiv::FileNameOf(MemoryPath(path));
    return kiv::ReplaceExtension(name, "");
}

std::string WithoutExtension(std::string_view path) {
    return kiv::ReplaceExtension(MemoryPath(path), "");
}

// Counts the leading components both paths share, climbs out of what is left of folder, then
// descends into what is left of path. For "/a/b/c.txt" from "/a/d/e" one component is shared, two
// remain in folder, and the result is "../../b/c.txt". From "/a/b" it is "./c.txt". Names are
// compared case-sensitively.
std::string RelativePath(std::string_view path, std::string_view folder) {
    const SplitPath p = Split(path);
    const SplitPath f = Split(folder);
    if (p.root != f.root) return {};
    std::size_t common = 0;
    while (common < p.parts.size() && common < f.parts.size() && p.parts[common] == f.parts[common])
        ++common;
    std::string out;
    // All of folder was matched, so path is folder itself or lies below it. Equal paths give just
    // ".", without a slash.
    if (common == f.parts.size()) {
        out = ".";
    } else {
        for (std::size_t i = common; i < f.parts.size(); ++i)
            out += i == common ? ".." : "/..";
    }
    for (std::size_t i = common; i < p.parts.size(); ++i)
        out += "/" + p.parts[i];
    return out;
}

} // namespace kiv::misc

namespace {

using kiv::misc::MemoryPath;

// The single exit for results into caller buffers. Text needs one byte more than its length for
// the zero: 255 characters fit into 256 bytes, 256 do not.
bool Put(char* dst, std::size_t dstSize, const std::string& text) {
    if (!dst || dstSize == 0) return false;
    if (text.size() >= dstSize) {
        dst[0] = 0;
        return false;
    }
    std::memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

// Building a std::string from a null pointer is undefined, so null is turned into an empty text
// here.
std::string S(const char* text) {
    return text ? std::string(text) : std::string();
}

} // namespace

bool GetPathFile(char* dst, const char* path, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::FileNameOf(MemoryPath(S(path))));
}

bool RemoveExtexsion(char* dst, const char* path, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::misc::WithoutExtension(S(path)));
}

bool GetPathFileName(char* dst, const char* path, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::misc::FileTitle(S(path)));
}

bool GetPathFilePath(char* dst, const char* path, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::FolderOf(MemoryPath(S(path))));
}

bool GetPathFileExtension(char* dst, const char* path, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::ExtensionOf(MemoryPath(S(path))));
}

// The old extension is appended after the join and must bring its own dot. "/a/b.txt" with "c"
// gives "/a/c.txt"; an extension in newName stays, so "c.x" gives "/a/c.x.txt".
bool PathRenameName(char* dst, const char* path, const char* newName, std::size_t dstSize) {
    const std::string p = MemoryPath(S(path));
    return Put(dst, dstSize, kiv::misc::CombinePath(kiv::FolderOf(p), S(newName)) + kiv::ExtensionOf(p));
}

bool PathRenameExtensionA(char* dst, const char* path, const char* ext, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::ReplaceExtension(MemoryPath(S(path)), S(ext)));
}

// An empty result from RelativePath() means different roots; dst then gets the path in memory
// form.
bool PathRelativePathToA(char* dst, const char* path, const char* fromFolder, std::size_t dstSize) {
    std::string rel = kiv::misc::RelativePath(S(path), S(fromFolder));
    return Put(dst, dstSize, rel.empty() ? MemoryPath(S(path)) : rel);
}

int PathRelativePathToEx(char* dst, const char* path, const char* fromFolder, std::size_t dstSize) {
    const std::string rel = kiv::misc::RelativePath(S(path), S(fromFolder));
    // The "./" prefix is the test for lying below fromFolder. "../x" fails it, and so does the
    // bare "." of two equal paths; both take the second return with the whole path.
    if (rel.rfind("./", 0) == 0) return Put(dst, dstSize, rel.substr(2)) ? 1 : -1;
    return Put(dst, dstSize, MemoryPath(S(path))) ? 0 : -1;
}

// "/a/b.txt" with sub "c" gives "/a/c/b.txt". A rooted sub replaces the folder, by the rule of
// CombinePath().
bool AddPathRelative(char* dst, const char* path, const char* sub, std::size_t dstSize) {
    const std::string p = MemoryPath(S(path));
    const std::string folder = kiv::misc::CombinePath(kiv::FolderOf(p), S(sub));
    return Put(dst, dstSize, kiv::misc::CombinePath(folder, kiv::FileNameOf(p)));
}

bool GetNewPathFile(char* dst, const char* path, const char* folder, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::misc::CombinePath(S(folder), kiv::FileNameOf(MemoryPath(S(path)))));
}

int IsPathDirectory(const char* path) {
    struct stat st;
    return path && kiv::SysStat(MemoryPath(path), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int IsPathFileExists(const char* path) {
    struct stat st;
    return path && *path && kiv::SysStat(MemoryPath(path), &st) == 0 ? 1 : 0;
}

bool SetDocPath(char* text, std::size_t textSize) {
    if (!text) return false;
    // Built in a separate string because the text moves one byte to the right within its own
    // buffer. With 256 bytes, 253 characters still fit: two quotes and the zero fill the rest.
    const std::string quoted = "\"" + std::string(text) + "\"";
    if (quoted.size() >= textSize) return false;
    std::memcpy(text, quoted.c_str(), quoted.size() + 1);
    return true;
}

// ---------------------------------------------------- project folder convention

bool CustomGetProjectFile(char* dst, const char* path, std::size_t dstSize) {
    const std::string p = MemoryPath(S(path));
    // An empty path stays empty rather than turning into a bare ".kpf".
    return Put(dst, dstSize, p.empty() ? std::string() : kiv::ReplaceExtension(p, ".kpf"));
}

bool CustomGetProjectPath(char* dst, const char* projectFile, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::misc::WithoutExtension(S(projectFile)));
}

bool CustomGetProjectDebugPath(char* dst, const char* folder, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::misc::CombinePath(S(folder), "Debug"));
}

bool CustomGetProjectSyePath(char* dst, const char* folder, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::misc::CombinePath(S(folder), "System"));
}

bool CustomGetProjectOutPutPath(char* dst, const char* folder, std::size_t dstSize) {
    return Put(dst, dstSize, kiv::misc::CombinePath(S(folder), "Output"));
}

// "/p/demo.kpf" gives the folder "/p/demo", then "/p/demo/System", and finally
// "/p/demo/System/demo.ofl".
bool CustomGetProjectSyeOpenFile(char* dst, const char* projectFile, std::size_t dstSize) {
    const std::string sys = kiv::misc::CombinePath(kiv::misc::WithoutExtension(S(projectFile)), "System");
    return Put(dst, dstSize, kiv::misc::CombinePath(sys, kiv::misc::FileTitle(S(projectFile)) + ".ofl"));
}

// Stops at the first folder that cannot be made; those made before it remain.
int CreateProjectFolder(const char* folder) {
    const std::string f = MemoryPath(S(folder));
    if (f.empty() || !kiv::MakeFolders(f)) return 0;
    for (const char* sub : {"Debug", "System", "Output"})
        if (!kiv::MakeFolders(kiv::JoinPath(f, sub))) return 0;
    return 1;
}

// ------------------------------------------------------------ file functions

int CustomFourceCreatPath(const char* folder) {
    const std::string f = MemoryPath(S(folder));
    return !f.empty() && kiv::MakeFolders(f) ? 1 : 0;
}

// Returns 1 when the file exists afterwards, whether or not this call made it. Existing content is
// left alone.
int CustomCreatFile(const char* path) {
    const std::string p = MemoryPath(S(path));
    if (p.empty()) return 0;
    if (IsPathFileExists(p.c_str())) return 1;
    const std::string folder = kiv::FolderOf(p);
    if (!folder.empty() && !IsPathDirectory(folder.c_str()) && !kiv::MakeFolders(folder)) return 0;
    // O_EXCL makes creation fail if another process made the file since the check above; EEXIST is
    // then counted as success.
    int fd = kiv::SysOpen(p, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? 1 : 0;
    ::close(fd);
    return 1;
}

int CustomCopyFile(const char* src, const char* dst, int) {
    const std::string s = MemoryPath(S(src));
    const std::string d = MemoryPath(S(dst));
    if (d.empty()) return 0;
    // Decided before the source is looked at, so an existing target gives 1 even if src is
    // missing.
    if (IsPathFileExists(d.c_str())) return 1;
    const std::string folder = kiv::FolderOf(d);
    if (!folder.empty() && !IsPathDirectory(folder.c_str()) && kiv::SysMkdir(folder, 0777) != 0) return 0;
    std::string data;
    // The source is read completely before the target is written, so a failed read leaves no
    // partial target. The target's folder may already have been created by then.
    if (!kiv::ReadWholeFile(s, data)) return 0;
    return kiv::WriteFileAtomic(d, data) ? 1 : 0;
}

int CustomDeleteFile(const char* path, int clearAttributes) {
    const std::string p = MemoryPath(S(path));
    if (p.empty()) return 0;
    if (clearAttributes) {
        struct stat st;
        // Lstat with the regular-file test leaves symbolic links out, since a chmod through a link
        // would change the file it points to. The result is ignored because the unlink below
        // decides.
        if (kiv::SysLstat(p, &st) == 0 && S_ISREG(st.st_mode)) kiv::SysChmod(p, st.st_mode | S_IWUSR);
    }
    if (kiv::SysUnlink(p) == 0) return 1;
    return errno == ENOENT ? 1 : 0;
}

// Must stay paired with the malloc() in CustomReadFileToBuff(); the default deleter would use
// delete[].
void CustomBuffFree::operator()(unsigned char* p) const {
    std::free(p);
}

CustomBuff CustomReadFileToBuff(const char* path) {
    std::string data;
    if (!path || !kiv::ReadWholeFile(MemoryPath(path), data)) return nullptr;
    // The extra byte holds the closing zero. It also makes an empty file yield a valid buffer with
    // just that zero, so null is left to mean failure.
    auto* buff = static_cast<unsigned char*>(std::malloc(data.size() + 1));
    if (!buff) return nullptr;
    std::memcpy(buff, data.data(), data.size());
    buff[data.size()] = 0;
    return CustomBuff(buff);
}

// Bytes are consumed up to the line end even after line is full, so the next call starts at the
// next line.
int CustomReadLineFromBuff(unsigned char*& cursor, unsigned char* line, int maxLen) {
    if (!cursor || *cursor == 0 || *cursor == 0x1A) {
        if (line) line[0] = 0;
        return 1;
    }
    int n = 0;
    bool full = false; // the cut is made: the rest of the line is skipped
    for (;;) {
        unsigned char c = *cursor;
        if (c == 0 || c == 0x1A) break;
        ++cursor;
        if (c == '\n') break;
        if (c == '\r') {
            if (*cursor == '\n') ++cursor;
            break;
        }
        // A two-byte character is kept whole or not at all.
        const bool pair = kiv::IsGbkPair(c, *cursor);
        const int width = pair ? 2 : 1;
        // With maxLen 3 and "ab" already stored, a two-byte character needs 2 + 2 = 4 and is
        // refused. Setting full then also keeps a later single byte from slipping into the free
        // place.
        if (!full && n + width <= maxLen) {
            line[n++] = c;
            if (pair) line[n++] = *cursor;
        } else {
            full = true;
        }
        if (pair) ++cursor;
    }
    line[n] = 0;
    return 0;
}

namespace {

// Opens without O_CREAT, so the file must exist; WriteOrAppend() checks that first. On failure,
// bytes already written stay in the file.
bool AppendToFile(const std::string& path, const char* data, std::size_t length) {
    int fd = kiv::SysOpen(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    // write() may take only part of the data or be interrupted by a signal; the loop continues
    // from the first byte not yet written.
    while (done < length) {
        ssize_t w = ::write(fd, data + done, length - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    // Some file systems report a write error only at close, so its result counts.
    return ::close(fd) == 0;
}

bool WriteOrAppend(const std::string& path, const char* data, std::size_t length, bool append) {
    // Appending to a missing file falls through to the atomic write, which creates it.
    if (append && IsPathFileExists(path.c_str())) return AppendToFile(path, data, length);
    return kiv::WriteFileAtomic(path, std::string_view(data, length));
}

} // namespace

int CustomWriteBuffToFile(const char* path, const char* text, int append) {
    // The text is judged before the path: nothing to write gives 0 even with a null path, while
    // text without a path gives -1.
    if (!text || !*text || !path) return text && *text ? -1 : 0;
    const std::size_t n = std::strlen(text);
    return WriteOrAppend(MemoryPath(path), text, n, append != 0) ? static_cast<int>(n) : -1;
}

int CustomWriteBuffLenToFile(const char* path, const char* data, int length, int append) {
    if (!data || length < 0 || !path) return 0;
    // Returns before any folder or file is touched, so length 0 neither creates nor empties the
    // file.
    if (length == 0) return 1;
    const std::string p = MemoryPath(path);
    const std::string folder = kiv::FolderOf(p);
    if (!folder.empty() && !IsPathDirectory(folder.c_str()) && !kiv::MakeFolders(folder)) return 0;
    return WriteOrAppend(p, data, static_cast<std::size_t>(length), append != 0) ? 1 : 0;
}
