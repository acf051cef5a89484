#pragma once
// The one place where the program's paths meet the system's. Paths in memory
// are GBK like every other text; Linux names files in UTF-8. Every call that
// names a file, lists a folder, loads a module or starts a program goes
// through here: the path is converted on the way in, and names read from the
// system (folder entries, link targets, the environment, the working folder,
// command lines) are converted back - as the desktop platform's code-page
// file functions did. ASCII paths pass unchanged and cost nothing.
//
// A path that is not valid GBK, or holds a NUL byte (which would end it
// early at the system call), reaches no system call: the call fails with
// errno EILSEQ. A system name GBK cannot hold (an emoji, a character outside
// GBK) has no form inside: listings leave it out, and where the user chooses
// a name (dialogs, dropped files, command lines) it is refused.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace kiv {

// A GBK path in the system's spelling (UTF-8); nothing when it is not GBK or
// holds a NUL byte.
std::optional<std::string> ToSystemName(std::string_view gbk);
// A name read from the system in GBK; nothing when GBK cannot hold it (or it
// is not UTF-8).
std::optional<std::string> FromSystemName(std::string_view system);

// The system's spelling for a call that takes a name itself (a file stream,
// a library's own open); "" for a path that is not GBK, so that the call
// fails.
std::string SysPath(std::string_view gbk);

// The C library's file calls taking GBK paths. Each returns what the call it
// stands for returns, and sets errno the same way (EILSEQ for a path that is
// not GBK).
int SysOpen(const std::string& path, int flags, mode_t mode = 0);
std::FILE* SysFopen(const std::string& path, const char* mode);
int SysStat(const std::string& path, struct stat* st);
int SysLstat(const std::string& path, struct stat* st);
int SysAccess(const std::string& path, int mode);
int SysRename(const std::string& from, const std::string& to);
int SysUnlink(const std::string& path);
int SysMkdir(const std::string& path, mode_t mode);
int SysRmdir(const std::string& path);
int SysChmod(const std::string& path, mode_t mode);
// mkostemp on pattern (a GBK path ending in "XXXXXX"); on success pattern
// holds the name made.
int SysMkstemp(std::string& pattern, int flags = 0);
// dlopen by path.
void* SysDlopen(const std::string& path, int flags);

// Shorthands: the path names a folder / a regular file (links followed).
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);
// Both paths name one existing file, whatever their spelling.
bool IsSameFile(const std::string& a, const std::string& b);

// The path with every link and "." or ".." resolved (realpath), in GBK;
// nothing when it does not exist or has no GBK form.
std::optional<std::string> SysRealPath(const std::string& path);

// The target of a symbolic link, in GBK; nothing when path is no link or the
// target has no GBK form.
std::optional<std::string> SysReadLink(const std::string& path);

// An environment variable in GBK; "" when unset or GBK cannot hold it.
std::string SysGetEnv(const char* name);

struct FolderEntry {
    std::string name;   // GBK
    unsigned char type; // d_type: DT_DIR, DT_REG, DT_LNK, ... or DT_UNKNOWN
};
// The entries of folder, "." and ".." left out, in the order the system gives
// them. Entries whose names GBK cannot hold are left out; *unheld (when
// given) gets those names as the system spells them. False (errno set) when
// the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries,
                std::vector<std::string>* unheld = nullptr);

// A command line's arguments (UTF-8) in GBK. Nothing when one of them has no
// GBK form; *bad then holds it as given.
std::optional<std::vector<std::string>> ArgumentsFromSystem(int argc, const char* const* argv,
                                                            std::string* bad = nullptr);

} // namespace kiv
