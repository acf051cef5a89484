#pragma once
// The decisions of the project and document commands that need no window:
// which files open as bytes, which paths the system's records hold, the
// recent-file list, the build pane's headlines and the open dialog's filter.
#include <cstddef>
#include <string>
#include <string_view>

struct _ListTable;

// Longest path the system's 256-byte records hold (without the zero).
inline constexpr std::size_t kMaxRecordPath = 255;

// Whether path fits a record whole: a longer one, or one holding a zero
// byte, is refused rather than cut.
bool FitsPathRecord(std::string_view path);

// Binary when a byte below 32 other than 9, 10, 12, 13 and 26 occurs; a
// file that cannot be read is not binary. Reads in blocks and stops at the
// first such byte.
bool IsBinaryContent(const std::string& path);

// The build pane's headlines (GBK, ended by CR LF): compiling one file, and
// building the project (rebuild 1: everything again), with loading after.
std::string CompileHeadline(std::string_view file);
std::string BuildHeadline(std::string_view project, int rebuild, bool load);

// Entry index of the recent files; "" outside the list's count (at most 10).
std::string RecentFile(const _ListTable& lists, int index);
// Drops entry index; the later ones move up. An index outside the count
// changes nothing.
void ForgetRecentFile(_ListTable& lists, int index);

// A document's title as a message names it: without the " *" of a modified one.
std::string TitleWithoutModifiedMark(std::string title);

// The open dialog's filter: description and pattern of each kind of file,
// each ended by a zero byte.
std::string OpenFilesFilter();
