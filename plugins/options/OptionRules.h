#pragma once
// The rules of the option dialogs that need no window: keyword lists, colour
// schemes, the compiler tool search and checks, the work-directory list, and
// the field checks every text edit goes through before it is stored.
//
// Texts and paths are GBK bytes, as the block holds them; FitsPathField
// tells whether a path can be stored in a 256-byte field without being cut.
#include "abi/GlobalData.h"
#include "platform/core/ColourSchemes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv::options {

// ---- fields -------------------------------------------------------------------
// The text when it fits a char[size] field with its NUL and holds no NUL;
// nothing otherwise.
std::optional<std::string> FitField(std::string_view gbk, std::size_t size = 256);
inline bool FitsPathField(std::string_view gbk) {
    return FitField(gbk).has_value();
}
// The GBK form of a UTF-8 text (an edit box's) when every character has one
// and it fits a char[size] field; nothing otherwise.
std::optional<std::string> GbkForField(std::string_view utf8, std::size_t size = 256);
// A count read from the block, clamped to 0..maximum.
int ClampCount(std::int32_t count, int maximum);

// ---- keyword lists ------------------------------------------------------------
enum class WordTable { Asm, C, Preprocessor };
inline constexpr int kMaxWords = 256;
inline constexpr std::size_t kWordBytes = 15; // each 16-byte entry keeps its NUL

struct KeywordCell {
    int kind = 1; // 0 built in ("系统保留"), 1 added by the user ("用户定义")
    std::string text;
};

class KeywordList {
  public:
    explicit KeywordList(WordTable table) : table_(table) {}
    WordTable table() const { return table_; }
    const std::vector<KeywordCell>& cells() const { return cells_; }
    int size() const { return int(cells_.size()); }

    // Adds a word (trimmed, cut to 15 bytes on a character boundary,
    // upper-cased in ASCII for the assembler table) and keeps the list
    // sorted byte-wise. Returns its row, or -1 when the list is full or the
    // word is empty.
    int Add(std::string_view word);
    // The row of the word as Add would store it, -1 when absent.
    int Find(std::string_view word) const;
    // Removes a user word; built-in words and rows past the end are kept.
    bool Remove(int row);
    // Removes every user word.
    void RemoveUserWords();

    // Reads count (clamped to 0..256) entries of the table; each stops at its
    // 16 bytes. Replaces the list.
    void Load(std::int32_t count, const char (*entries)[16]);
    // Writes every entry (zero-filled past the last) and the count.
    void Store(std::int32_t& count, char (*entries)[16]) const;

    // The word as this list stores it (trimmed, cut, case rule applied).
    std::string Normalise(std::string_view word) const;

  private:
    WordTable table_;
    std::vector<KeywordCell> cells_;
};

// ---- colour schemes -----------------------------------------------------------
inline constexpr int kCustomScheme = 4;
// The built-in schemes (platform/core/ColourSchemes.h), in field order
// (_ColorOption +16..+128, resp. +136..+168).
using kiv::kEditorColours;
using kiv::kEditorSchemes;
using kiv::kPaneColours;
using kiv::kPaneSchemes;
// A stored scheme number outside 0..4 counts as the custom scheme.
inline int SchemeFromStore(std::int32_t stored) {
    return stored >= 0 && stored <= kCustomScheme ? stored : kCustomScheme;
}
// Offsets in _ColorOption of the editor's and the disassembly window's colours.
std::size_t EditorColourOffset(int index);
std::size_t PaneColourOffset(int index);

// ---- editor margin -------------------------------------------------------------------
// The width of the editor's mark margin for the window-style options: the
// line numbers (lineNumberWidth, the width of " 000 "), 20 pixels per mark
// shown as a mark (or 20 once when merged), and the address column
// (addressWidth, the width of "0000000") or the valid-line mark.
struct MarginOptions {
    bool validAddr = false, pc = false, breakPoint = false, bookMark = false, lineNumber = false;
    int validAddrStyle = 0, pcStyle = 0, breakPointStyle = 0, bookMarkStyle = 0, gutterStyle = 0;
};
int MarginWidth(const MarginOptions& o, int lineNumberWidth, int addressWidth);

// ---- window-style samples ------------------------------------------------------------
// The registers of the chosen device as the SFR sample shows them: name and
// address of each register, and the grouped view's rows (texts GBK, trimmed).
struct SfrSample {
    std::vector<std::pair<std::string, unsigned>> registers;
    struct Row {
        std::string group, name;
        unsigned address, byteAddress;
        int type;
    };
    std::vector<Row> rows;
};
// Reads the table's lists; counts beyond a sane bound are cut, a missing
// table or list reads as empty.
SfrSample ReadSfrSample(const _SfrTable* table);

// The small tree a window-style page (2..8) shows as its sample: fixed
// contents that follow the page's choices. Cells are GBK, the headers are
// captions as the frames spell them (UTF-8); expanded, when set, applies to
// every row.
struct SampleNode {
    std::vector<std::string> texts;
    std::vector<SampleNode> children;
};
struct SampleTree {
    std::vector<const char*> headers;
    std::vector<SampleNode> nodes;
    std::optional<bool> expanded;
};
// value gives the page's current value of an option property.
SampleTree WindowStyleSample(int number, const std::function<int(const char*)>& value, const SfrSample& sfr);

// ---- compiler tools ---------------------------------------------------------------
// The effective tool paths a mode works out ('/' separated).
struct ToolPaths {
    std::string compiler, assembler, linker, include, library;
};
// Mode 0: the system's own assembler and linker in the program folder.
ToolPaths SystemTools(const std::string& programFolder);
// Mode 1: the tool root under root (see the dialog's search order) and the
// tools found in it, spelled as on disk. Nothing when no folder fits.
struct RootSearchResult {
    std::string root;
    ToolPaths tools;
};
std::optional<RootSearchResult> FindToolRoot(std::string root);

// Mode 2: the entered texts (trimmed by the caller). The first field that
// fails, or -1 when all pass (fields numbered as UserToolIndex).
struct UserTools {
    std::string compiler, assembler, linker, include, library;
};
int CheckUserTools(const UserTools& tools);
// An executable regular file whose name, ignoring ASCII case and an
// optional ".exe", is one of names.
bool IsToolFile(const std::string& path, std::initializer_list<std::string_view> names);
// A file called name (ignoring case, with or without ".exe") in folder.
std::optional<std::string> FindTool(const std::string& folder, std::string_view name);

// ---- work directories --------------------------------------------------------------
inline constexpr int kWorkDirRows = 16;

// The rows of the list (used rows first) and the active directory.
class WorkDirList {
  public:
    WorkDirList() : rows_(kWorkDirRows) {}
    const std::vector<std::string>& rows() const { return rows_; }
    int used() const;
    const std::string& active() const { return active_; }
    void SetActive(std::string path) { active_ = std::move(path); }
    int RowOf(std::string_view path) const; // -1 when no row holds it

    // Places path: in the row that already holds it, or in the first empty
    // row. The row, or -1 when the list is full.
    int Add(std::string_view path);
    // Puts path into row, or removes row when another row already holds path.
    // Returns the row that holds path afterwards.
    int Edit(int row, std::string_view path);
    // Removes a used row; the rows below move up. False for an empty row.
    bool Remove(int row);

    // Reads the rows and the active directory. An empty list starts with
    // DefaultWorkDir(), which is written into _WorkPath at once.
    void Load(GLOBALDATA& block);
    // Writes the active directory (creating the folder), the dialog folders
    // that follow it, and the used rows. See the dialog for which fields.
    void Store(GLOBALDATA& block) const;

  private:
    std::vector<std::string> rows_;
    std::string active_;
};
// path without a trailing '/' (the root stays "/").
std::string WithoutTrailingSlash(std::string_view path);
// "$HOME/WORKDIR", or "" without a home folder.
std::string DefaultWorkDir();
// A long path shown as its first folder, "/..../" and its last folder.
std::string ShortWorkDir(const std::string& path);

} // namespace kiv::options
