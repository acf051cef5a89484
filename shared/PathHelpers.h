#pragma once
// Path arithmetic, the project folder convention and small file utilities.
//
// Paths are handled in memory form ('/'); every input may also be written in
// the stored form with '\' (and a drive letter), which is read alike. Results
// are in memory form; a caller writing a relative path into one of the
// system's files converts it with kiv::ToStoredPath.
//
// The char* functions write into a destination buffer of dstSize bytes (256
// unless given). A result that does not fit is refused: dst becomes empty and
// the function reports failure (false, or the failure value given). Nothing
// is ever cut.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

inline constexpr std::size_t KIV_PATH_BUFFER = 256;

namespace kiv::misc {

std::string MemoryPath(std::string_view path);                           // '\' read as '/'
std::string CombinePath(std::string_view folder, std::string_view name); // joined, "." and ".." resolved
std::string FileTitle(std::string_view path);                            // name without folder and extension
std::string WithoutExtension(std::string_view path);
// path relative to folder: "./x" or "../x" forms; nothing (empty) when there
// is no relative form (different drive or root).
std::string RelativePath(std::string_view path, std::string_view folder);

} // namespace kiv::misc

// ------------------------------------------------------------ path functions
bool GetPathFile(char* dst, const char* path, std::size_t dstSize = KIV_PATH_BUFFER);
bool RemoveExtexsion(char* dst, const char* path, std::size_t dstSize = KIV_PATH_BUFFER);
bool GetPathFileName(char* dst, const char* path, std::size_t dstSize = KIV_PATH_BUFFER);
bool GetPathFilePath(char* dst, const char* path, std::size_t dstSize = KIV_PATH_BUFFER);
bool GetPathFileExtension(char* dst, const char* path, std::size_t dstSize = KIV_PATH_BUFFER);
bool PathRenameName(char* dst, const char* path, const char* newName, std::size_t dstSize = KIV_PATH_BUFFER);
bool PathRenameExtensionA(char* dst, const char* path, const char* ext,
                          std::size_t dstSize = KIV_PATH_BUFFER);
// dst = path relative to fromFolder ("./..." or "../..."), or path itself
// when there is no relative form.
bool PathRelativePathToA(char* dst, const char* path, const char* fromFolder,
                         std::size_t dstSize = KIV_PATH_BUFFER);
// 1 with dst = the relative form without "./" when path lies in or below
// fromFolder; 0 with dst = path otherwise; -1 (dst empty) when the result
// does not fit.
int PathRelativePathToEx(char* dst, const char* path, const char* fromFolder,
                         std::size_t dstSize = KIV_PATH_BUFFER);
// Folder of path, then sub, then the file name of path.
bool AddPathRelative(char* dst, const char* path, const char* sub, std::size_t dstSize = KIV_PATH_BUFFER);
// folder joined with the file name of path.
bool GetNewPathFile(char* dst, const char* path, const char* folder, std::size_t dstSize = KIV_PATH_BUFFER);
int IsPathDirectory(const char* path);
int IsPathFileExists(const char* path);
// Encloses text in double quotes in place; false (text unchanged) when the
// buffer of textSize bytes cannot hold the two quotes.
bool SetDocPath(char* text, std::size_t textSize = KIV_PATH_BUFFER);

// ---------------------------------------------------- project folder convention
// A project file "<folder>.kpf" owns <folder> with Debug, System and Output.
bool CustomGetProjectFile(char* dst, const char* path, std::size_t dstSize = KIV_PATH_BUFFER);
bool CustomGetProjectPath(char* dst, const char* projectFile, std::size_t dstSize = KIV_PATH_BUFFER);
bool CustomGetProjectDebugPath(char* dst, const char* folder, std::size_t dstSize = KIV_PATH_BUFFER);
bool CustomGetProjectSyePath(char* dst, const char* folder, std::size_t dstSize = KIV_PATH_BUFFER);
bool CustomGetProjectOutPutPath(char* dst, const char* folder, std::size_t dstSize = KIV_PATH_BUFFER);
// <project folder>/System/<name>.ofl
bool CustomGetProjectSyeOpenFile(char* dst, const char* projectFile, std::size_t dstSize = KIV_PATH_BUFFER);
int CreateProjectFolder(const char* folder);

// ------------------------------------------------------------ file functions
int CustomFourceCreatPath(const char* folder);
int CustomCreatFile(const char* path);
// Never replaces an existing target (1 at once); creates the target's folder
// when missing (one level) and copies. 1 on success, 0 on failure.
int CustomCopyFile(const char* src, const char* dst, int ignored = 0);
// 1 when the file is gone afterwards (a missing file counts as deleted), 0
// when it could not be deleted. clearAttributes makes a read-only file
// writable first.
int CustomDeleteFile(const char* path, int clearAttributes);

struct CustomBuffFree {
    void operator()(unsigned char* p) const;
};
using CustomBuff = std::unique_ptr<unsigned char[], CustomBuffFree>;
// The whole file followed by one zero byte; null when it cannot be read whole.
CustomBuff CustomReadFileToBuff(const char* path);
// Copies the next line of a zero-terminated text into line (maxLen + 1 bytes)
// and advances cursor. A line ends at LF, at CR (a CR swallows a directly
// following LF, nothing else), or before a zero or 1AH byte. Excess beyond
// maxLen is skipped; a two-byte character that does not fit whole goes with
// it. Returns 1, without moving, when the text has ended, else 0.
int CustomReadLineFromBuff(unsigned char*& cursor, unsigned char* line, int maxLen);
// Writes text (without its zero). append on an existing file appends, else
// the file is replaced whole (atomically). 0 for a null or empty text, -1
// when the file cannot be written, else the number of bytes written.
int CustomWriteBuffToFile(const char* path, const char* text, int append);
// As above for length bytes of data; creates missing folders. 0 for null data
// or a failed write, 1 after writing (at once for length 0).
int CustomWriteBuffLenToFile(const char* path, const char* data, int length, int append);
