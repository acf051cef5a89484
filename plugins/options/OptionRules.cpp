/*
 * Applies the rules of the option dialogs to plain data, without touching a widget: fitting text
 * to fixed fields, keeping keyword and work directory lists, computing margin widths, building
 * preview trees and locating compiler tools. Both lists work alike: Load fills them from fixed
 * arrays, edits change only the copy in memory, and Store clears the arrays and writes them again
 * with a new count. The tool search is layered, from a lookup that ignores case, through checks
 * for single tools, to FindToolRoot, which tries several folder layouts.
 */
#include "plugins/options/OptionRules.h"

#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "plugin-common/ModuleDefine.h"
#include "plugin-common/ModuleFunction.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

namespace kiv::options {

// ---- fields -------------------------------------------------------------------

std::optional<std::string> FitField(std::string_view gbk, std::size_t size) {
    // One byte is kept for the terminator, so a 256-byte field takes at most 255 bytes. Text that
    // does not fit is refused rather than cut, and an embedded NUL is refused because it would end
    // the text early when read back.
    if (gbk.size() + 1 > size || gbk.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(gbk);
}

std::optional<std::string> GbkForField(std::string_view utf8, std::size_t size) {
    // Text that cannot be converted and text that is too long both give an empty result, so a
    // caller cannot tell the two apart.
    std::optional<std::string> gbk = kiv::Utf8ToGbkStrict(utf8);
    return gbk ? FitField(*gbk, size) : std::nullopt;
}

int ClampCount(std::int32_t count, int maximum) {
    // With a maximum of 10, a count of -3 becomes 0 and 70 becomes 10, so loops over fixed arrays
    // stay inside them.
    return count < 0 ? 0 : count > maximum ? maximum : int(count);
}

// ---- keyword lists ------------------------------------------------------------

namespace {

bool IsBuiltIn(WordTable table, std::string_view word) {
    switch (table) {
    case WordTable::Asm:
        return kiv::plugin::IsAsmWord(word);
    case WordTable::C:
        return kiv::plugin::IsCWord(word);
    case WordTable::Preprocessor:
        return kiv::plugin::IsPreprocessorWord(word);
    }
    return false;
}

} // namespace

std::string KeywordList::Normalise(std::string_view word) const {
    // Trimming comes before cutting, so leading blanks do not use up the byte limit. Add and Find
    // both go through here, which is what lets them compare texts exactly: in the assembler table
    // "mov" finds "MOV".
    std::string text(kiv::GbkCut(kiv::plugin::Trim(word), kWordBytes));
    if (table_ == WordTable::Asm) kiv::GbkToUpperAscii(text);
    return text;
}

int KeywordList::Find(std::string_view word) const {
    const std::string text = Normalise(word);
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].text == text) return int(i);
    return -1;
}

int KeywordList::Add(std::string_view word) {
    if (size() >= kMaxWords) return -1;
    // The assembler table holds its words in upper case, as the user's are
    // entered, so the built-in check sees them that way too.
    const std::string text = Normalise(word);
    if (text.empty()) return -1;
    // Kind 0 is a built-in word and kind 1 a user word; only the latter can be removed.
    KeywordCell cell{IsBuiltIn(table_, text) ? 0 : 1, text};
    // Keeps the cells sorted by text. An equal word is not refused but goes in after the existing
    // one, so a caller that wants no duplicates must ask Find first.
    auto at = std::upper_bound(cells_.begin(), cells_.end(), cell,
                               [](const KeywordCell& a, const KeywordCell& b) { return a.text < b.text; });
    // The row is taken before the insertion, which may invalidate the iterator.
    const auto row = at - cells_.begin();
    cells_.insert(at, std::move(cell));
    return int(row);
}

bool KeywordList::Remove(int row) {
    if (row < 0 || row >= size() || cells_[std::size_t(row)].kind != 1) return false;
    cells_.erase(cells_.begin() + row);
    return true;
}

void KeywordList::RemoveUserWords() {
    std::erase_if(cells_, [](const KeywordCell& c) { return c.kind == 1; });
}

void KeywordList::Load(std::int32_t count, const char (*entries)[16]) {
    // Only texts are stored, so going through Add works out each word's kind again and restores
    // the order, whatever order the entries had. Blank entries are dropped.
    cells_.clear();
    const int n = ClampCount(count, kMaxWords);
    for (int i = 0; i < n; ++i)
        Add(kiv::FieldText(entries[i], 16));
}

void KeywordList::Store(std::int32_t& count, char (*entries)[16]) const {
    // The whole array is cleared first so that no removed word stays behind the new count. The
    // caller's array must have room for kMaxWords entries.
    std::memset(entries, 0, std::size_t(kMaxWords) * 16);
    for (std::size_t i = 0; i < cells_.size(); ++i)
        kiv::GbkCopyToField(entries[i], 16, cells_[i].text);
    count = std::int32_t(cells_.size());
}

// ---- colour schemes -----------------------------------------------------------

std::size_t EditorColourOffset(int index) {
    // Treats the colours as consecutive 4-byte fields starting at Text_FG, so index 3 lies 12
    // bytes further on. The index is not checked, and the field order in the structure must not
    // change.
    return offsetof(_ColorOption, Text_FG) + std::size_t(index) * 4;
}
std::size_t PaneColourOffset(int index) {
    return offsetof(_ColorOption, Head_BG) + std::size_t(index) * 4;
}

// ---- editor margin -------------------------------------------------------------------

int MarginWidth(const MarginOptions& o, int lineNumberWidth, int addressWidth) {
    int w = o.lineNumber ? lineNumberWidth : 0;
    // Counts the kinds of mark that are switched on and also drawn with style 1; the others take
    // no room in the margin.
    const int marks = (o.bookMark && o.bookMarkStyle == 1) + (o.breakPoint && o.breakPointStyle == 1) +
                      (o.pc && o.pcStyle == 1);
    // Gutter style 1 gives each kind its own 20 units, otherwise all kinds share one strip of 20.
    // With line numbers 30 wide and two kinds of mark, the result is 70 in the first case and 50
    // in the second.
    w += o.gutterStyle == 1 ? 20 * marks : (marks > 0 ? 20 : 0);
    if (o.validAddr) {
        // Style 1 needs a column for the address text. Any other style shares the strip of the
        // marks, so it adds 20 only when there is no such strip yet.
        if (o.validAddrStyle == 1)
            w += addressWidth;
        else if (marks == 0)
            w += 20;
    }
    return w;
}

// ---- window-style samples ------------------------------------------------------------

SfrSample ReadSfrSample(const _SfrTable* t) {
    SfrSample sfr;
    // Counts come from the device file: trust none beyond a sane bound.
    constexpr std::int32_t kMaxRows = 4096;
    // A null table or null array just leaves its part of the sample empty, and a negative count
    // runs the loop zero times.
    if (t && t->pSfr)
        for (std::int32_t i = 0; i < std::min(t->nSfrCount, kMaxRows); ++i)
            sfr.registers.emplace_back(kiv::plugin::Trim(kiv::FieldText(t->pSfr[i].szName)),
                                       t->pSfr[i].nAddress);
    if (t && t->pSfrView)
        for (std::int32_t i = 0; i < std::min(t->nSfrViewCount, kMaxRows); ++i) {
            const _SfrViewItem& r = t->pSfrView[i];
            sfr.rows.push_back({kiv::plugin::Trim(kiv::FieldText(r.szGroup)),
                                kiv::plugin::Trim(kiv::FieldText(r.szName)), r.nAddress, r.nByteAddress,
                                r.nType});
        }
    return sfr;
}

namespace {

std::string Hex(unsigned value, int digits, const char* suffix = "") {
    char text[16];
    // The digit count is a minimum: with two digits and the suffix "H", 8 gives "08H" and 0x1234
    // gives "1234H".
    std::snprintf(text, sizeof text, "%0*X%s", digits, value, suffix);
    return text;
}

} // namespace

SampleTree WindowStyleSample(int number, const std::function<int(const char*)>& v, const SfrSample& sfr) {
    SampleTree tree;
    // The returned reference points into the list and holds only until that same list grows. The
    // cases below therefore add to a node's children while they hold it, not to its siblings.
    auto node = [](std::vector<SampleNode>& list, std::vector<std::string> texts) -> SampleNode& {
        return list.emplace_back(SampleNode{std::move(texts), {}});
    };
    switch (number) {
    case 2: { // watch: a value in the chosen base
        tree.headers = {"名称", "值"};
        const int base = v("_View_Value_Display");
        for (auto [name, value] :
             {std::pair<const char*, unsigned>{"count", 10}, {"flags", 0xA5}, {"p", 0x30}}) {
            // Base 1 shows every value in hexadecimal, base 0 only "p", and any other base none.
            // So "flags" reads "0xA5" for base 1 and "165" otherwise.
            const bool hex = base == 1 || (base == 0 && std::strcmp(name, "p") == 0);
            node(tree.nodes, {name, hex ? "0x" + Hex(value, 2) : std::to_string(value)});
        }
        break;
    }
    case 3: { // messages: expanded or collapsed
        tree.headers = {"信息"};
        SampleNode& build = node(tree.nodes, {"Build: BLINK"});
        node(build.children, {"MAIN.ASM: 0 error(s), 0 warning(s)"});
        node(build.children, {"BLINK.HEX: 1 file(s) written"});
        // Here 0 means expanded, the reverse of the register samples in cases 5 and 6.
        tree.expanded = v("_View_Message_Expend") == 0;
        break;
    }
    case 4: { // memory: the layout of the chosen format from the chosen address
        static const int columns[] = {16, 8, 4, 4};
        static const char* const cells[] = {"FF", "FFFF", "FFFFFFFF", "NAN"};
        // The clamp keeps a stray setting from indexing past the two tables above.
        const int format = std::clamp(v("_View_Data_Format"), 0, 3);
        tree.headers = {"地址", "数据"};
        // Rounds the address down to a multiple of 16: 0x1234 starts the rows at 001230, followed
        // by 001240.
        const unsigned start = unsigned(v("_View_Data_StartAddr")) / 16 * 16;
        for (unsigned row = 0; row < 6; ++row) {
            std::string data;
            for (int c = 0; c < columns[format]; ++c) {
                if (c > 0) data += ' ';
                // Marks the middle of the row: sixteen cells come out as eight, a dash, then eight
                // more.
                if (c == columns[format] / 2) data += "- ";
                data += cells[format];
            }
            node(tree.nodes, {Hex(start + row * 16, 6), data});
        }
        break;
    }
    case 5: { // the chosen device's registers: a table, or grouped by function
        tree.headers = {"名称", "值", "地址"};
        if (v("_View_SFR_DisplayModel") == 0) {
            for (const auto& [name, address] : sfr.registers)
                node(tree.nodes, {name, "FF", Hex(address, 2, "H")});
            break;
        }
        // Maps a group name to its index in tree.nodes. An index stays good when adding a group
        // reallocates the vector, where a pointer or reference would not. Groups appear in the
        // order they are first met, not in the map's order.
        std::map<std::string, std::size_t> groups;
        for (const auto& r : sfr.rows) {
            // Rows with a type above 1 are shown as registers. Type 1 rows are bits, picked up by
            // the inner loop, and lower types are not shown at all.
            if (r.type <= 1) continue;
            // The size is read before the group's node is added, so it is the index that node is
            // about to get.
            auto [at, added] = groups.try_emplace(r.group, tree.nodes.size());
            if (added) node(tree.nodes, {r.group});
            SampleNode& reg =
                node(tree.nodes[at->second].children, {r.name, "FF", Hex(r.byteAddress, 2, "H")});
            // Bits are matched by byte address alone, wherever they stand in the table: a bit at
            // 8AH with byte address 88H goes under the register at 88H.
            for (const auto& bit : sfr.rows)
                if (bit.type == 1 && bit.byteAddress == r.byteAddress)
                    node(reg.children, {bit.name, "1", Hex(bit.address, 2, "H")});
        }
        tree.expanded = v("_View_SFR_Expend") != 0;
        break;
    }
    case 6: { // registers: a table or grouped, expanded or not
        const bool grouped = v("_View_REG_DisplayModel") == 1;
        tree.headers = {"名称", "值"};
        const char* const groups[][4] = {
            {"PORT", "P0", "P1", "P2"}, {"TIMER", "TMOD", "TL0", "TH0"}, {"CPU", "A", "B", "PSW"}};
        for (const auto& group : groups) {
            // When grouped, each triple goes under a heading made from its first string. Otherwise
            // the nine registers go straight into the top level and the headings are left out.
            std::vector<SampleNode>& list = grouped ? node(tree.nodes, {group[0]}).children : tree.nodes;
            for (int i = 1; i < 4; ++i)
                node(list, {group[i], "FF"});
        }
        tree.expanded = v("_View_REG_Expend") != 0;
        break;
    }
    case 7: { // disassembly, with or without the source lines
        tree.headers = {"地址", "反汇编"};
        const bool source = v("_View_Disasm_DisplayModel") == 1;
        // Source lines leave the address cell empty, so only real instructions show an address.
        if (source) node(tree.nodes, {"", "12:     MOV   P1,#0FFH"});
        node(tree.nodes, {"0000", "MOV P1,#0FFH"});
        if (source) node(tree.nodes, {"", "13: LOOP: CPL P1.0"});
        node(tree.nodes, {"0003", "CPL P1.0"});
        node(tree.nodes, {"0005", "SJMP 0003H"});
        break;
    }
    case 8: { // projects: name, alias or both, in upper case
        tree.headers = {"项目管理器"};
        const int display = v("_View_Scaffold_DisplayModel");
        for (auto [name, alias] : {std::pair<const char*, const char*>{"BLINK", "LED"}, {"SERIAL", "UART"}})
            node(tree.nodes, {display == 0   ? std::string(name)
                              : display == 1 ? std::string(alias)
                                             : std::string(name) + " (" + alias + ")"});
        // Sorting uses the displayed text, so it follows the alias when only aliases are shown.
        if (v("_View_Scaffold_SortModel") == 1)
            std::stable_sort(
                tree.nodes.begin(), tree.nodes.end(),
                [](const SampleNode& a, const SampleNode& b) { return a.texts[0] < b.texts[0]; });
        break;
    }
    default:
        break;
    }
    return tree;
}

// ---- compiler tools ---------------------------------------------------------------

namespace {

// The entry called name (ignoring case) in folder, as spelled on disk.
std::optional<std::string> Entry(const std::string& folder, std::string_view name) {
    if (!kiv::IsFolder(folder)) return std::nullopt;
    return kiv::FindFileIgnoringCase(folder, std::string(name));
}

std::optional<std::string> SubFolder(const std::string& folder, std::string_view name) {
    // A plain file of that name does not count as the folder.
    std::optional<std::string> found = Entry(folder, name);
    if (found && kiv::IsFolder(*found)) return found;
    return std::nullopt;
}

// folder/name as spelled on disk, or as given when absent.
std::string Spelled(const std::string& folder, std::string_view name) {
    if (std::optional<std::string> found = Entry(folder, name)) return *found;
    return kiv::JoinPath(folder, name);
}

bool IsComplete(const std::string& folder) {
    return SubFolder(folder, "Bin") && SubFolder(folder, "Inc") && SubFolder(folder, "LIB");
}

bool HoldsTools(const std::string& folder) {
    // Either linker will do, but the compiler and the assembler are both required.
    return FindTool(folder, "C51") && FindTool(folder, "A51") &&
           (FindTool(folder, "L51") || FindTool(folder, "BL51"));
}

bool IsExecutableFile(const std::string& path) {
    // The regular-file test matters because folders usually carry the execute permission as well.
    return kiv::IsRegularFile(path) && kiv::SysAccess(path, X_OK) == 0;
}

// The tool's bare name: the file name without one ".exe", upper-cased.
std::string ToolName(std::string_view path) {
    std::string name = kiv::GbkUpperAscii(kiv::FileNameOf(path));
    // The name is already in upper case, so one comparison covers every spelling of the extension:
    // "c51.exe" gives "C51". A file called just ".exe" keeps its name, as its length is not above
    // 4.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".EXE") == 0) name.resize(name.size() - 4);
    return name;
}

} // namespace

std::optional<std::string> FindTool(const std::string& folder, std::string_view name) {
    // The bare name is tried before the one with ".exe". If the bare file exists but is not
    // executable, the search still goes on to the second.
    for (const std::string& candidate : {std::string(name), std::string(name) + ".exe"})
        if (std::optional<std::string> found = Entry(folder, candidate))
            if (IsExecutableFile(*found)) return found;
    return std::nullopt;
}

bool IsToolFile(const std::string& path, std::initializer_list<std::string_view> names) {
    if (!IsExecutableFile(path)) return false;
    // The names passed in must be in upper case without an extension, since that is the form
    // ToolName returns.
    const std::string name = ToolName(path);
    return std::find(names.begin(), names.end(), name) != names.end();
}

ToolPaths SystemTools(const std::string& programFolder) {
    ToolPaths t;
    // Only joins the paths; whether the two programs exist is not tested here.
    t.assembler = kiv::JoinPath(programFolder, "qas");
    t.linker = kiv::JoinPath(programFolder, "qlk");
    return t;
}

std::optional<RootSearchResult> FindToolRoot(std::string root) {
    root = WithoutTrailingSlash(root);
    if (root.empty() || !kiv::IsFolder(root)) return std::nullopt;
    // Requires the tools themselves, since IsComplete only shows that the three folders are there.
    auto binHolds = [](const std::string& folder) {
        std::optional<std::string> bin = SubFolder(folder, "Bin");
        return bin && HoldsTools(*bin);
    };
    // The first layout that matches wins: Keil/C51 below the given folder, then C51 below it, then
    // the folder itself. Last comes a folder that holds the tools directly, whose parent becomes
    // the root, so /opt/C51/Bin leads to /opt/C51. The file system root has no parent to use and
    // is left out of that last step.
    std::optional<std::string> tool;
    std::optional<std::string> keil = SubFolder(root, "Keil");
    std::optional<std::string> keilC51 = keil ? SubFolder(*keil, "C51") : std::nullopt;
    std::optional<std::string> c51 = SubFolder(root, "C51");
    if (keilC51 && IsComplete(*keilC51) && binHolds(*keilC51))
        tool = keilC51;
    else if (c51 && IsComplete(*c51) && binHolds(*c51))
        tool = c51;
    else if (IsComplete(root) && binHolds(root))
        tool = root;
    else if (HoldsTools(root) && root != "/")
        tool = kiv::FolderOf(root);
    if (!tool) return std::nullopt;

    RootSearchResult r;
    r.root = *tool;
    const std::string bin = Spelled(*tool, "Bin");
    r.tools.assembler = *FindTool(bin, "A51");
    r.tools.compiler = *FindTool(bin, "C51");
    std::optional<std::string> bl51 = FindTool(bin, "BL51");
    // BL51 is preferred when both linkers are present.
    r.tools.linker = bl51 ? *bl51 : *FindTool(bin, "L51");
    r.tools.include = Spelled(*tool, "Inc");
    r.tools.library = Spelled(*tool, "Lib");
    return r;
}

int CheckUserTools(const UserTools& t) {
    // Returns the first field the user has to correct, or -1 when all pass. A compiler makes the
    // include and library folders compulsory; without one they may stay empty but must exist if
    // filled in.
    if (!t.compiler.empty()) {
        if (!IsToolFile(t.compiler, {"C51"})) return USER_TOOL_COMPILER;
        if (!kiv::IsFolder(t.include)) return USER_TOOL_INCLUDE;
        if (!kiv::IsFolder(t.library)) return USER_TOOL_LIBRARY;
    } else {
        if (!t.include.empty() && !kiv::IsFolder(t.include)) return USER_TOOL_INCLUDE;
        if (!t.library.empty() && !kiv::IsFolder(t.library)) return USER_TOOL_LIBRARY;
    }
    if (!t.assembler.empty()) {
        if (!IsToolFile(t.assembler, {"A51", "QAS"})) return USER_TOOL_ASSEMBLER;
    } else if (t.compiler.empty()) {
        // At least one of compiler and assembler is needed. When both are empty, the compiler
        // field is the one reported.
        return USER_TOOL_COMPILER;
    }
    // The linker gets no exemption for an empty entry, unlike the fields above.
    if (!IsToolFile(t.linker, {"BL51", "L51", "QLK"})) return USER_TOOL_LINKER;
    return -1;
}

// ---- work directories --------------------------------------------------------------

std::string WithoutTrailingSlash(std::string_view path) {
    std::string p(path);
    // Stops at one character so that "/" survives: "/a//" becomes "/a" and "///" becomes "/".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string DefaultWorkDir() {
    const std::string home = kiv::HomeDir();
    return home.empty() ? std::string() : kiv::JoinPath(home, "WORKDIR");
}

std::string ShortWorkDir(const std::string& path) {
    // The search starts at 1 to skip the leading slash. For "/home/me/work" the slashes found are
    // at 5 and 8, giving "/home/..../work"; "/home/me" has the same slash as first and last and is
    // returned whole.
    const std::size_t first = path.find('/', 1);
    const std::size_t last = path.rfind('/');
    if (first == std::string::npos || last == std::string::npos || last <= first) return path;
    return path.substr(0, first) + "/..../" + path.substr(last + 1);
}

int WorkDirList::used() const {
    return int(std::count_if(rows_.begin(), rows_.end(), [](const std::string& r) { return !r.empty(); }));
}

int WorkDirList::RowOf(std::string_view path) const {
    const std::string p = WithoutTrailingSlash(kiv::plugin::Trim(path));
    // Without this test an empty path would match the first unused row.
    if (p.empty()) return -1;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (WithoutTrailingSlash(rows_[i]) == p) return int(i);
    return -1;
}

int WorkDirList::Add(std::string_view path) {
    const std::string p = WithoutTrailingSlash(kiv::plugin::Trim(path));
    if (p.empty()) return -1;
    // One pass looks for both a duplicate and a free row, and stops at the first empty one. That
    // relies on filled rows standing before empty ones, as Load and Remove leave them. A path
    // already listed returns its existing row, and -1 means the list is full or the path is blank.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].empty()) {
            rows_[i] = p;
            return int(i);
        }
        if (WithoutTrailingSlash(rows_[i]) == p) return int(i);
    }
    return -1;
}

int WorkDirList::Edit(int row, std::string_view path) {
    const std::string p = WithoutTrailingSlash(kiv::plugin::Trim(path));
    if (row < 0 || row >= kWorkDirRows || p.empty()) return -1;
    const int other = RowOf(p);
    // Changing a row to a path that another row holds merges the two. Removing the edited row
    // moves later rows up, hence the second lookup: with rows A, B, C, changing row 0 to C leaves
    // B, C and returns 1.
    if (other >= 0 && other != row) {
        Remove(row);
        return RowOf(p);
    }
    rows_[std::size_t(row)] = p;
    return row;
}

bool WorkDirList::Remove(int row) {
    if (row < 0 || row >= kWorkDirRows || rows_[std::size_t(row)].empty()) return false;
    rows_.erase(rows_.begin() + row);
    // Puts an empty row at the end so the list keeps its fixed length, which the range checks on
    // row numbers depend on.
    rows_.emplace_back();
    return true;
}

void WorkDirList::Load(GLOBALDATA& block) {
    rows_.assign(kWorkDirRows, {});
    active_.clear();
    if (!block.pListTable) return;
    _ListTable& l = *block.pListTable;
    if (l.nWorkDir < 1) {
        // The start-up default goes into the block at once, as the first row.
        const std::string start = DefaultWorkDir();
        if (std::optional<std::string> gbk = FitField(start); gbk && !start.empty()) {
            rows_[0] = start;
            if (block.pWorkPath) kiv::GbkCopyToField(block.pWorkPath->szWorkDir, *gbk);
        }
    }
    // The count is 0 when the start-up default was used, so the loop below leaves that first row
    // alone.
    const int n = ClampCount(l.nWorkDir, kWorkDirRows);
    // Counts filled rows separately from the entries read, which closes the gaps left by blank
    // entries.
    int row = 0;
    for (int i = 0; i < n; ++i) {
        std::string text = kiv::plugin::Trim(kiv::FieldText(l.szWorkDir[i]));
        if (!text.empty()) rows_[std::size_t(row++)] = std::move(text);
    }
    // Read last, so that it also picks up a start-up default just copied into the block.
    if (block.pWorkPath) active_ = kiv::plugin::Trim(kiv::FieldText(block.pWorkPath->szWorkDir));
}

void WorkDirList::Store(GLOBALDATA& block) const {
    const std::string active = WithoutTrailingSlash(kiv::plugin::Trim(active_));
    const std::optional<std::string> gbk = FitField(active);
    // Without an active path that fits its field, the work path and dialog folders keep their
    // contents; the list further down is stored either way.
    if (!active.empty() && gbk && block.pWorkPath) {
        if (block.pSystemState) block.pSystemState->nDriverInitDone = 0;
        kiv::MakeFolders(active);
        _WorkPath& w = *block.pWorkPath;
        kiv::GbkCopyToField(w.szWorkDir, *gbk);
        kiv::GbkCopyToField(w.szDialogDir[WORKPATH_OPEN_DIALOG], *gbk); // +768
        kiv::GbkCopyToField(w.szDialogDir[3], *gbk);                    // +1024
        // While a project is open, these four dialog folders are left as they are. A missing
        // system state counts as no open project.
        if (!block.pSystemState || block.pSystemState->nProjectOpen == 0)
            for (int i : {0, 1, 4, 5})
                kiv::GbkCopyToField(w.szDialogDir[i], *gbk);
    }
    if (!block.pListTable) return;
    _ListTable& l = *block.pListTable;
    std::memset(l.szWorkDir, 0, sizeof l.szWorkDir);
    int n = 0;
    for (const std::string& row : rows_)
        if (std::optional<std::string> text = FitField(row); text && !row.empty())
            kiv::GbkCopyToField(l.szWorkDir[n++], *text);
    l.nWorkDir = n;
}

} // namespace kiv::options
