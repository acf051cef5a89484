/*
 * Works out folders from the environment and handles paths as text with '/' between the parts. The
 * folder functions look at the environment, and where needed the disk, on each call and keep
 * nothing in between. Beneath them NormalizePath, JoinPath and FolderOf do purely lexical work, so
 * their results can name things that do not exist. MakeFolders and MakeWorkFolder create folders,
 * while ExistingFolderFor only climbs to one that is there.
 */
#include "platform/core/Paths.h"

#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <unistd.h>
#include <vector>

namespace kiv {

namespace {

std::string Env(const char* name) {
    return SysGetEnv(name);
}

// Stops at one character so that the root survives: "/home/u//" becomes "/home/u", but "/" stays
// "/".
std::string StripTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string XdgOr(const char* var, const char* fallbackUnderHome) {
    std::string v = Env(var);
    // The XDG rules ignore relative values.
    if (!v.empty() && v[0] == '/') return StripTrailingSlash(v);
    return JoinPath(HomeDir(), fallbackUnderHome);
}

} // namespace

std::string ProgramDir() {
    std::string v = Env("KIVORA_PROGRAM_DIR");
    // A relative value is resolved against the working folder at the time of the call, so a later
    // chdir changes the answer.
    if (!v.empty()) return StripTrailingSlash(MakeAbsolute(v));
    std::optional<std::string> exe = SysReadLink("/proc/self/exe");
    if (!exe || exe->empty()) return CurrentDir();
    return FolderOf(*exe);
}

std::string HomeDir() {
    std::string h = Env("HOME");
    if (h.empty()) h = "/";
    return StripTrailingSlash(h);
}

// Starts from ~/Desktop and lets the file replace it. The loop does not stop at a match: the last
// usable line wins, and an unusable one leaves the earlier answer in place.
std::string DesktopDir() {
    std::string desktop = JoinPath(HomeDir(), "Desktop");
    // Lines such as XDG_DESKTOP_DIR="$HOME/Schreibtisch".
    if (FILE* f = SysFopen(JoinPath(ConfigHome(), "user-dirs.dirs"), "r")) {
        char line[1024];
        const std::string_view key = "XDG_DESKTOP_DIR=\"";
        while (std::fgets(line, sizeof line, f)) {
            std::string_view l(line);
            // The key must open the line, which also passes over '#' comments.
            if (l.substr(0, key.size()) != key) continue;
            l.remove_prefix(key.size());
            const std::size_t end = l.find('"');
            // fgets hands over a line longer than the buffer in pieces; a value whose closing
            // quote is not in the same piece is dropped.
            if (end == std::string_view::npos) continue;
            // The file names the folder as the system does.
            const std::optional<std::string> named = FromSystemName(l.substr(0, end));
            if (!named) continue;
            // From here l views named, which lives to the end of this pass; each branch below
            // copies what it needs into desktop.
            l = *named;
            if (l == "$HOME")
                desktop = HomeDir();
            else if (l.substr(0, 6) == "$HOME/")
                desktop = JoinPath(HomeDir(), l.substr(6));
            else if (!l.empty() && l[0] == '/')
                desktop = std::string(l);
        }
        std::fclose(f);
    }
    return ExistingFolderFor(desktop);
}

std::string ConfigHome() {
    return XdgOr("XDG_CONFIG_HOME", ".config");
}
std::string DataHome() {
    return XdgOr("XDG_DATA_HOME", ".local/share");
}
std::string CacheHome() {
    return XdgOr("XDG_CACHE_HOME", ".cache");
}

std::string RuntimeDir() {
    std::string v = Env("XDG_RUNTIME_DIR");
    if (v.empty() || v[0] != '/') v = Env("TMPDIR");
    if (v.empty() || v[0] != '/') v = "/tmp";
    return StripTrailingSlash(v);
}

std::string KivoraConfigDir() {
    return JoinPath(ConfigHome(), "kivora");
}

// Climbs to the nearest existing parent by recursion and creates the folders on the way back down.
// An existing path that is not a folder gives false. A relative path ends the climb when FolderOf
// returns "", an absolute one at "/", which is its own parent.
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (SysStat(path, &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = FolderOf(path);
    if (!parent.empty() && parent != path && !MakeFolders(parent)) return false;
    // EEXIST covers another process making the folder since the stat, and a trailing '/': for
    // "a/b/" the recursion has already made "a/b". IsFolder then rules out a file of that name.
    if (SysMkdir(path, 0777) == 0 || errno == EEXIST) return IsFolder(path);
    return false;
}

// Normalising first keeps folders that ".." cancels from being created: "/a/b/../c" makes "/a" and
// "/a/c", not "/a/b".
std::string MakeWorkFolder(std::string_view configured) {
    const std::string folder =
        configured.empty() || configured[0] != '/' ? std::string() : NormalizePath(configured);
    if (!folder.empty() && MakeFolders(folder)) return folder;
    return HomeDir();
}

std::string ExistingFolderFor(std::string_view initial) {
    if (initial.empty() || initial[0] != '/') return HomeDir();
    const std::string given = NormalizePath(initial);
    std::string folder = given;
    // The loop ends because the path is absolute and normalised: each FolderOf drops one part
    // until "/" is left.
    while (!IsFolder(folder) && folder != "/")
        folder = FolderOf(folder);
    // Only the root left of a path elsewhere: the home folder serves better.
    return folder == "/" && given != "/" ? HomeDir() : folder;
}

std::string MapFixedFileName(std::string_view name) {
    if (HasExtension(name, ".dll")) return ReplaceExtension(name, ".so");
    if (HasExtension(name, ".exe")) return ReplaceExtension(name, "");
    return std::string(name);
}

std::optional<std::string> FindFixedFile(const std::string& folder, std::string_view name) {
    return FindFileIgnoringCase(folder, MapFixedFileName(name));
}

namespace {
// Steps by whole GBK characters, so a byte equal to from is replaced only when it is a character
// of its own.
std::string ReplaceSingleByte(std::string_view path, char from, char to) {
    std::string s(path);
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = GbkCharLength(s, i);
        if (n == 1 && s[i] == from) s[i] = to;
        i += n;
    }
    return s;
}
} // namespace

std::string ToStoredPath(std::string_view path) {
    return ReplaceSingleByte(path, '/', '\\');
}
std::string FromStoredPath(std::string_view path) {
    return ReplaceSingleByte(path, '\\', '/');
}

std::string CurrentDir() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return std::string();
    return FromSystemName(buf).value_or(std::string());
}

// Collects views into path and joins them at the end: "/a/./b//../c" gathers a and b, drops b at
// "..", then adds c, giving "/a/c".
std::string NormalizePath(std::string_view path) {
    if (path.empty()) return std::string();
    bool absolute = path[0] == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A kept ".." must not be cancelled by the next one: "../../x" stays as it is.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    // A relative path whose parts all cancel, such as "a/..", means the current folder.
    if (out.empty()) out = ".";
    return out;
}

std::string MakeAbsolute(std::string_view path, std::string_view base) {
    if (!path.empty() && path[0] == '/') return NormalizePath(path);
    // A relative base is itself resolved against the working folder; the empty base in that inner
    // call ends the recursion.
    std::string b = base.empty() ? CurrentDir() : MakeAbsolute(base, {});
    return NormalizePath(JoinPath(b, path));
}

// A purely textual comparison: case counts, and two names that reach one file through a symbolic
// link are different.
bool SamePath(std::string_view a, std::string_view b) {
    return MakeAbsolute(a) == MakeAbsolute(b);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (name.empty()) return std::string(folder);
    // An absolute name replaces the folder: "/a" and "/b/c" give "/b/c".
    if (name[0] == '/') return std::string(name);
    std::string out(folder);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string FileNameOf(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string();
    // The root is its own parent, so a loop that climbs with FolderOf must test for it.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// "/work/Demo/System" with ".bpf" gives "/work/Demo/System/Demo.bpf". Trailing slashes go first,
// since otherwise FolderOf would return the System folder itself.
std::string ProjectSideFilePath(std::string_view systemFolder, std::string_view extension) {
    const std::string folder = StripTrailingSlash(std::string(systemFolder));
    if (folder.empty()) return {};
    const std::string name = FileNameOf(FolderOf(folder));
    if (name.empty()) return {};
    return JoinPath(folder, name + std::string(extension));
}

std::string ExtensionOf(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // The search covers the file name alone, so "dir.d/file" has no extension; "a.tar.gz" has
    // ".gz".
    if (dot == std::string_view::npos || dot == 0) return std::string();
    return std::string(name.substr(dot));
}

bool HasExtension(std::string_view path, std::string_view ext) {
    // An empty ext stays empty and so matches a path without an extension.
    std::string want = ext.empty() || ext[0] == '.' ? std::string(ext) : "." + std::string(ext);
    return GbkEqualNoCase(ExtensionOf(path), want);
}

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
    // The extension is the tail of path, so cutting off its length removes exactly it; with none,
    // ext is simply appended.
    std::string current = ExtensionOf(path);
    std::string out(path.substr(0, path.size() - current.size()));
    return out + std::string(ext);
}

} // namespace kiv
