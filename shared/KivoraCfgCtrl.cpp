/*
 * Maps file names to type codes and from there to project groups, language names and open-dialog
 * filters. LoadData copies a fixed table into heap items, and lookups and most filters walk those
 * items, so it must run first; FixedLanguageTable returns a shared table that is already loaded. A
 * type code carries the role in its high nibble and the language in its low one, and the checks
 * and filters test one or the other.
 */
#include "shared/KivoraCfgCtrl.h"

#include <cstring>

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/UserStore.h"
#include "shared/HostHelpers.h"
#include "shared/PathHelpers.h"

namespace {

// Looked up by id through KivProjectMiscString.
struct StringEntry {
    unsigned id;
    const char* text;
};

// GBK texts.
constexpr StringEntry kStrings[] = {
    {54004, "\xBB\xE3\xB1\xE0\xD3\xEF\xD1\xD4"}, // assembly language
    {54005, "C\xD3\xEF\xD1\xD4"},                // C language
    {54006, "\xCE\xB4\xD6\xAA\xD3\xEF\xD1\xD4"}, // unknown language
    {54007, "\xBF\xE2\xCE\xC4\xBC\xFE"},         // library file
    {54008, "Asm source file"},
    {54009, "Asm include file"},
    {54010, "C51 source file"},
    {54011, "C51 head file"},
    {54012, "Text file"},
};

// One file type: its code, its patterns separated by ";" and the id of its description.
struct TableEntry {
    int type;
    const char* extension;
    unsigned depictId; // 0: fixed text below
};

// Lookups return the first match, and filters list their entries in this order.
constexpr TableEntry kTable[] = {
    {KIV_TYPE_ASM_SOURCE, "*.asm;*.a51", 54008},
    {KIV_TYPE_ASM_INCLUDE, "*.inc", 54009},
    {KIV_TYPE_C_SOURCE, "*.c", 54010},
    {KIV_TYPE_C_HEADER, "*.h", 54011},
    {KIV_TYPE_TEXT, "*.txt", 54012},
    {KIV_TYPE_LIBRARY, "*.lib;*.obj", 0},
};

template <std::size_t N> void SetField(char (&field)[N], const std::string& text) {
    kiv::GbkCopyToField(field, text);
}

// Each text needs its own NUL, added as a char because a "\0" literal would append nothing. The
// result holds embedded NULs, so its length comes from size(), not strlen. The terminator behind
// c_str() supplies the second NUL that ends a Win32 filter list.
void AddFilter(std::string& out, const std::string& description, const std::string& pattern) {
    out += description;
    out += '\0';
    out += pattern;
    out += '\0';
}

const char kAllFiles[] = "All Files(*.*)";

} // namespace

// An unknown id gives an empty string, not an error.
std::string KivProjectMiscString(unsigned id) {
    for (const StringEntry& s : kStrings)
        if (s.id == id) return s.text;
    return {};
}

// The static initialiser runs once, even when several threads ask first at the same time.
const CKivoraCfgCtrl& FixedLanguageTable() {
    // Never destroyed: callers may ask for it while the process ends.
    static const CKivoraCfgCtrl* table = [] {
        auto* t = new CKivoraCfgCtrl;
        t->LoadData();
        return t;
    }();
    return *table;
}

// Appends without clearing, so a second call on the same object would list the filter entries
// twice. Items are held by pointer, which keeps results of GetLanguItem valid while the vector
// grows.
void CKivoraCfgCtrl::LoadData() {
    for (const TableEntry& e : kTable) {
        auto item = std::make_unique<CLanguageItem>();
        item->nType = e.type;
        SetField(item->szExtension, e.extension);
        SetField(item->szDepict, e.depictId ? KivProjectMiscString(e.depictId) : std::string("Library file"));
        m_LanguageItems.push_back(std::move(item));
    }
}

std::string CKivoraCfgCtrl::GetWorkDir() const {
    return m_pWorkDir ? std::string(m_pWorkDir) : std::string();
}

// Keeps a pointer into the parameter block, not a copy, so the block must outlive its use by
// GetWorkDir. Without a block the pointer is null and GetWorkDir returns an empty string.
void CKivoraCfgCtrl::SetWorkDir(const char*) {
    GLOBALDATA* g = CustomGetGlobalData();
    m_pWorkDir = g && g->pWorkPath ? g->pWorkPath->szWorkDir : nullptr;
}

// Compares the whole code, both nibbles.
CLanguageItem* CKivoraCfgCtrl::GetLanguItem(int type) const {
    for (const auto& item : m_LanguageItems)
        if (item->nType == type) return item.get();
    return nullptr;
}

CLanguageItem* CKivoraCfgCtrl::GetLanguItem(const char* path) const {
    if (!path) return nullptr;
    const std::string name = kiv::FileNameOf(kiv::misc::MemoryPath(path));
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return nullptr;
    // Both sides are lowered, so "MAIN.ASM" gives ".asm", which is found in "*.asm;*.a51" and
    // yields type 0x11.
    const std::string ext = kiv::GbkLowerAscii(name.substr(dot));
    for (const auto& item : m_LanguageItems)
        if (kiv::GbkLowerAscii(item->szExtension).find(ext) != std::string::npos) return item.get();
    return nullptr;
}

int CKivoraCfgCtrl::GetFileType(const char* path) const {
    const CLanguageItem* item = GetLanguItem(path);
    return item ? item->nType : -1;
}

// Returns the group entry code a file type belongs under, or -1 for types without a group, such as
// text.
int CKivoraCfgCtrl::GetGroupType(int type) {
    switch (type) {
    case KIV_TYPE_ASM_SOURCE:
    case KIV_TYPE_C_SOURCE:
        return 0x11;
    case KIV_TYPE_ASM_INCLUDE:
    case KIV_TYPE_C_HEADER:
        return 0x12;
    case KIV_TYPE_LIBRARY:
        return 0x13;
    default:
        return -1;
    }
}

// Source and header groups accept the same types, so a header (0x22) may stand in group 0x11,
// while text (0x04) is refused there. Groups other than these three accept everything.
int CKivoraCfgCtrl::IsValidLanInGroup(int group, int type) {
    switch (group) {
    case 0x11:
    case 0x12:
        return IsSrcFileType(type);
    case 0x13:
        return IsLibFileType(type);
    default:
        return 1;
    }
}

// Only the language nibble counts, so 0x11 and 0x21 both pass.
int CKivoraCfgCtrl::IsSrcFileType(int type) {
    const int language = type & 0x0F;
    return language == 1 || language == 2 ? 1 : 0;
}

int CKivoraCfgCtrl::IsHedFileType(int type) {
    return IsSrcFileType(type);
}

// An unmatched file has type -1, whose low nibble makes language 15; groups 0x11 to 0x13 then
// refuse it. language is set even when the result is 0.
int CKivoraCfgCtrl::CheckFileLanValid(int group, const char* path, int& language) const {
    const int type = GetFileType(path);
    language = GetFileData(group, type);
    return IsValidLanInGroup(group, type);
}

std::string CKivoraCfgCtrl::GetFileLangDepict(int language) const {
    switch (language & 0x0F) {
    case 1:
        return KivProjectMiscString(54004);
    case 2:
        return KivProjectMiscString(54005);
    case 3:
        return KivProjectMiscString(54007);
    default:
        break;
    }
    // Language 4 finds the text entry, because that type's high nibble is 0 and code and language
    // are equal. Language 15 finds nothing and falls through to the unknown name.
    if (const CLanguageItem* item = GetLanguItem(language & 0x0F)) return item->szDepict;
    return KivProjectMiscString(54006);
}

// Appends to out without clearing it; the unknown language comes last.
void CKivoraCfgCtrl::GetAllLanguageName(std::vector<std::string>& out) const {
    for (unsigned id : {54004u, 54005u, 54007u, 54006u})
        out.push_back(KivProjectMiscString(id));
}

void CKivoraCfgCtrl::SetLanguageExtexsion(std::string& name, int language) {
    if (name.find('.') != std::string::npos) return;
    if (language == 1) name += ".asm";
    if (language == 2) name += ".c";
}

// Entries and patterns are gathered apart because the combined line goes first but is known only
// after the loop. For role 1 this gives "Source Files(*.asm;*.a51;*.c)", then one line each for
// the assembler and C types.
std::string CKivoraCfgCtrl::BlockFilter(int highNibble, const char* combined) const {
    std::string entries, patterns;
    int n = 0;
    for (const auto& item : m_LanguageItems) {
        if ((item->nType >> 4) != highNibble) continue;
        AddFilter(entries, std::string(item->szDepict) + "s(" + item->szExtension + ")", item->szExtension);
        if (n++) patterns += ';';
        patterns += item->szExtension;
    }
    std::string out;
    // With a single type the combined line would only repeat that type's own entry.
    if (n >= 2) AddFilter(out, std::string(combined) + "(" + patterns + ")", patterns);
    return out + entries;
}

std::string CKivoraCfgCtrl::GetSrcFileFilter() const {
    std::string out = BlockFilter(1, "Source Files");
    AddFilter(out, kAllFiles, "*.*");
    return out;
}

std::string CKivoraCfgCtrl::GetHedFileFilter() const {
    std::string out = BlockFilter(2, "Head Files");
    AddFilter(out, kAllFiles, "*.*");
    return out;
}

std::string CKivoraCfgCtrl::GetLibFileFilter() const {
    std::string out;
    // Library and text types share role 0, so BlockFilter could not separate them; the language
    // nibble 3 does.
    for (const auto& item : m_LanguageItems)
        if ((item->nType & 0x0F) == 3)
            AddFilter(out, std::string(item->szDepict) + "s(" + item->szExtension + ")", item->szExtension);
    AddFilter(out, kAllFiles, "*.*");
    return out;
}

std::string CKivoraCfgCtrl::GetOthFileFilter() const {
    std::string out;
    AddFilter(out, kAllFiles, "*.*");
    return out;
}

// Text files get no entry of their own here and are reached through the last one, "*.*".
std::string CKivoraCfgCtrl::GetAllFileFilter() const {
    std::string out = BlockFilter(1, "Source Files") + BlockFilter(2, "Head Files");
    for (const auto& item : m_LanguageItems)
        if ((item->nType & 0x0F) == 3)
            AddFilter(out, std::string(item->szDepict) + "s(" + item->szExtension + ")", item->szExtension);
    AddFilter(out, kAllFiles, "*.*");
    return out;
}

// Takes a group entry code. Other groups, such as 0x14, get an empty string without even the "*.*"
// entry.
std::string CKivoraCfgCtrl::GetFileFilter(int group) const {
    switch (group) {
    case 0x11:
        return GetSrcFileFilter();
    case 0x12:
        return GetHedFileFilter();
    case 0x13:
        return GetLibFileFilter();
    default:
        return {};
    }
}

std::string CKivoraCfgCtrl::GetProjectFileFilter() {
    std::string out;
    AddFilter(out, "KIV Project Files (*.kpf)", "*.kpf");
    AddFilter(out, "Project Files (*.kpf;*.uv2;*.uv3)", "*.kpf;*.uv2;*.uv3");
    AddFilter(out, "KEIL Project Files (*.uv2;*.uv3)", "*.uv2;*.uv3");
    return out;
}

std::string CKivoraCfgCtrl::GetExeFileFilter() {
    std::string out;
    AddFilter(out, "Input Project File (*.exe;*.bat)", "*.exe;*.bat");
    return out;
}

std::string CKivoraCfgCtrl::GetInputProjectFileFilter() {
    std::string out;
    AddFilter(out, "ExeInput Project File (*.kzf)", "*.kzf");
    return out;
}

int CKivoraCfgCtrl::GetCfgPathName(char* out, std::size_t outSize) const {
    if (!out) return 0;
    // The program folder may be read-only and is every user's.
    const std::string path = kiv::StoredFileToRead("Kivora.cfg");
    // The comparison leaves room for the NUL: 256 bytes hold a path of at most 255 characters. On
    // failure out is not touched.
    if (path.empty() || path.size() >= outSize) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}
