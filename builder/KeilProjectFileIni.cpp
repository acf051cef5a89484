/*
 * Translates a project item's file list and build settings to and from the sections of a project
 * file. Constant tables pair each key with a pointer to a member; Reader and Writer walk the same
 * tables, and the member's type picks the conversion at compile time. Load turns file sections
 * into group entries, then fills the settings objects and has the item validate itself. Compose
 * goes the other way, into a parsed document, and Save wraps Compose in an edit of the file on
 * disk. Load and Compose both derive the project folder first, because stored paths are resolved
 * against it.
 */
#include "builder/KeilProjectFileIni.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <type_traits>
#include <variant>

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/PrivateProfile.h"
#include "shared/PathHelpers.h"

namespace {

constexpr const char* kTarget = "Target";
constexpr const char* kLink = "Link";
constexpr const char* kOutPut = "OutPut";
constexpr const char* kProjectAsm = "ProjectAsmCtrl";
constexpr const char* kProjectC51 = "ProjectC51Ctrl";

// The value forms of the project file: a decimal number, TRUE/FALSE, a
// quoted text, a quoted "HHHHHHHH-LLLLLLLL" file time, and a quoted folder
// stored relative to the project folder when it lies inside it.
enum class Form { Int, Bool, Text, Time, Path };

// One key of a section and the member that holds it; both Load and Compose
// go through the tables below, so a key is read as it is written. A key
// missing from a present section reads as def (numbers and flags) or text.
template <class T> struct Field {
    // Key names are part of the file format: renaming one makes existing files fall back to the
    // default for that setting.
    const char* key;
    Form form;
    // The array length is part of a member pointer's type, so 128-byte and 256-byte text fields
    // need separate alternatives. A field of another size does not compile until its type is added
    // here and the Value functions can handle it.
    std::variant<std::int32_t T::*, std::uint8_t T::*, std::string T::*, FILETIME T::*, char (T::*)[128],
                 char (T::*)[256]>
        member;
    // Used by Int and Bool fields only; text fields take their default from text instead, and a
    // file time has no default but zero.
    int def = 0;
    const char* text = "";
};
// A span lets tables of different lengths pass through one Read or Write without copying them.
template <class T> using FieldList = std::span<const Field<T>>;

// In the order they are written.
constexpr Field<KivItem> kSourceFields[] = {
    {"FileType", Form::Int, &KivItem::nFileType},          {"BankNumb", Form::Int, &KivItem::nBankNumb},
    {"FileTime", Form::Time, &KivItem::ftFileTime},        {"ObjTime", Form::Time, &KivItem::ftObjTime},
    {"ExcludeBuild", Form::Bool, &KivItem::bExcludeBuild}, {"Debug", Form::Bool, &KivItem::bDebug},
};
constexpr Field<KivItem> kHeaderFields[] = {
    {"FileType", Form::Int, &KivItem::nFileType},
    {"FileTime", Form::Time, &KivItem::ftFileTime},
};
// This order differs from the source table's on purpose of layout only: Reader looks keys up by
// name, so order affects writing, not reading.
constexpr Field<KivItem> kLibraryFields[] = {
    {"FileType", Form::Int, &KivItem::nFileType},
    {"FileTime", Form::Time, &KivItem::ftFileTime},
    {"BankNumb", Form::Int, &KivItem::nBankNumb},
    {"ExcludeBuild", Form::Bool, &KivItem::bExcludeBuild},
};
constexpr Field<KivItem> kOutputFields[] = {
    {"FileType", Form::Int, &KivItem::nFileType},
    {"ObjTime", Form::Time, &KivItem::ftObjTime},
};

// The assembler and C options, in a source file's section (by its language)
// and in the project-wide sections.
constexpr Field<KivItem> kAsmFields[] = {
    {"Mod51", Form::Bool, &KivItem::bMod51},       {"UseSet", Form::Bool, &KivItem::bUseSet},
    {"UseReSet", Form::Bool, &KivItem::bUseReSet}, {"Set", Form::Text, &KivItem::szSet},
    {"ReSet", Form::Text, &KivItem::szReSet},      {"HeadPath", Form::Text, &KivItem::szHeadPath},
    {"Misc", Form::Text, &KivItem::szMisc},
};
// Several members, such as bUseSet and szSet, also appear in kAsmFields. One entry can therefore
// hold the options of only one language at a time, which is why Load and Compose choose a single
// table by nFileType.
constexpr Field<KivItem> kC51Fields[] = {
    {"Optimize", Form::Int, &KivItem::nOptimize},
    {"OptimizeLayer", Form::Int, &KivItem::nOptimizeLayer},
    {"GenerateSrc", Form::Bool, &KivItem::bGenerateSrc},
    {"UseSet", Form::Bool, &KivItem::bUseSet},
    {"UseReSet", Form::Bool, &KivItem::bUseReSet},
    {"NoAregs", Form::Bool, &KivItem::bNoAregs},
    {"Set", Form::Text, &KivItem::szSet},
    {"ReSet", Form::Text, &KivItem::szReSet},
    {"HeadPath", Form::Text, &KivItem::szHeadPath},
    {"Misc", Form::Text, &KivItem::szMisc},
};

constexpr Field<CKeilTargetCtrl> kTargetFields[] = {
    {"RamSize", Form::Int, &CKeilTargetCtrl::RamSize},
    {"RamModal", Form::Int, &CKeilTargetCtrl::RamModal},
    {"ProgramModal", Form::Int, &CKeilTargetCtrl::ProgramModal},
    {"Rtos", Form::Int, &CKeilTargetCtrl::Rtos},
    {"CodeBase1", Form::Text, &CKeilTargetCtrl::CodeBase1},
    {"CodeBase2", Form::Text, &CKeilTargetCtrl::CodeBase2},
    {"CodeBase3", Form::Text, &CKeilTargetCtrl::CodeBase3},
    {"CodeLen1", Form::Text, &CKeilTargetCtrl::CodeLen1},
    {"CodeLen2", Form::Text, &CKeilTargetCtrl::CodeLen2},
    {"CodeLen3", Form::Text, &CKeilTargetCtrl::CodeLen3},
    {"XdataBase1", Form::Text, &CKeilTargetCtrl::XdataBase1},
    {"XdataBase2", Form::Text, &CKeilTargetCtrl::XdataBase2},
    {"XdataBase3", Form::Text, &CKeilTargetCtrl::XdataBase3},
    {"XdataLen1", Form::Text, &CKeilTargetCtrl::XdataLen1},
    {"XdataLen2", Form::Text, &CKeilTargetCtrl::XdataLen2},
    {"XdataLen3", Form::Text, &CKeilTargetCtrl::XdataLen3},
    {"UseBank", Form::Bool, &CKeilTargetCtrl::UseBank},
    {"BankNumbles", Form::Int, &CKeilTargetCtrl::BankNumbles},
    {"BankBase", Form::Int, &CKeilTargetCtrl::BankBase},
    {"BankEnd", Form::Int, &CKeilTargetCtrl::BankEnd},
};

// UseTargetLayout is the one flag with a default of 1: a Link section without that key turns it
// on, while the flags in the other tables read as 0.
constexpr Field<CKeilLinkCtrl> kLinkFields[] = {
    {"Code", Form::Text, &CKeilLinkCtrl::Code},
    {"Xdata", Form::Text, &CKeilLinkCtrl::Xdata},
    {"Pdata", Form::Text, &CKeilLinkCtrl::Pdata},
    {"Precede", Form::Text, &CKeilLinkCtrl::Precede},
    {"Bit", Form::Text, &CKeilLinkCtrl::Bit},
    {"BitBase", Form::Text, &CKeilLinkCtrl::BitBase},
    {"DataBase", Form::Text, &CKeilLinkCtrl::DataBase},
    {"Data", Form::Text, &CKeilLinkCtrl::Data},
    {"IdataBase", Form::Text, &CKeilLinkCtrl::IdataBase},
    {"Idata", Form::Text, &CKeilLinkCtrl::Idata},
    {"Stack", Form::Text, &CKeilLinkCtrl::Stack},
    {"CodeRange", Form::Text, &CKeilLinkCtrl::CodeRange},
    {"XdataRange", Form::Text, &CKeilLinkCtrl::XdataRange},
    {"UseTargetLayout", Form::Bool, &CKeilLinkCtrl::UseTargetLayout, 1},
    {"Misc", Form::Text, &CKeilLinkCtrl::Misc},
};

// HexFile is not stored: it is always 1.
constexpr Field<CKeilOutPutCtrl> kOutPutFields[] = {
    {"BinFile", Form::Bool, &CKeilOutPutCtrl::BinFile},
    {"OutPutName", Form::Text, &CKeilOutPutCtrl::OutPutName},
    // Relative when inside the project folder, so a copied or moved project
    // builds into its own folder, not the original's.
    {"OutPutPath", Form::Path, &CKeilOutPutCtrl::OutPutPath},
    {"BinFileFill", Form::Text, &CKeilOutPutCtrl::BinFileFill, 0, "0xFF"},
    {"OutPutAfterExeCheck", Form::Bool, &CKeilOutPutCtrl::OutPutAfterExeCheck},
    {"OutPutAfterExe", Form::Text, &CKeilOutPutCtrl::OutPutAfterExe},
    {"OutPutBeforExeCheck", Form::Bool, &CKeilOutPutCtrl::OutPutBeforExeCheck},
    {"OutPutBeforExe", Form::Text, &CKeilOutPutCtrl::OutPutBeforExe},
};

// Ties a group code to the section prefix of its files and to the fields those files store.
// Options that depend on the language are not in fields; Load and Compose add them for the source
// group.
struct FileGroup {
    std::uint8_t group;
    const char* prefix;
    FieldList<KivItem> fields;
};
// Compose writes the groups in this order. No prefix is the beginning of another, so a section
// name matches at most one row.
constexpr FileGroup kFileGroups[] = {
    {KIV_GROUP_SOURCE, "Source/", kSourceFields},
    {KIV_GROUP_HEADER, "Header/", kHeaderFields},
    {KIV_GROUP_LIBRARY, "Library/", kLibraryFields},
    {KIV_GROUP_OUTPUT, "Output/", kOutputFields},
};

// Clamps before narrowing, since a plain cast would wrap: 300 becomes 255 here rather than 44, and
// -1 becomes 0 rather than 255.
std::uint8_t ToByte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Parses exactly eight hex digits starting at pos. The caller must make sure that text holds them,
// as the length is not tested here. On a bad digit out keeps its former value.
bool HexHalf(const std::string& text, std::size_t pos, DWORD& out) {
    DWORD v = 0;
    for (std::size_t i = pos; i < pos + 8; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        // For "0000001F" v goes from 0 to 1 and then to 1 * 16 + 15 = 31. Eight digits fill 32
        // bits exactly, so a DWORD cannot overflow.
        v = v * 16 + static_cast<DWORD>(d);
    }
    out = v;
    return true;
}

// Typed reads from one parsed file, with the value forms of the project file.
class Reader {
  public:
    // Only references are kept, so the parsed file and the folder string must outlive the Reader.
    Reader(const kiv::PrivateProfile& ini, const std::string& folder) : m_Ini(ini), m_Folder(folder) {}
    bool Has(const char* section) const { return m_Ini.HasSection(section); }

    // Overwrites the members named in fields, with defaults where a key is missing, and leaves the
    // object's other members alone. This lets Load apply two tables to one entry in turn.
    template <class T> void Read(const std::string& section, T& object, FieldList<T> fields) const {
        for (const Field<T>& f : fields)
            std::visit([&](auto member) { Value(section, f, object.*member); }, f.member);
    }

  private:
    // The form matters only where one type has two meanings: a string may be a text or a path, and
    // a number may be a decimal or a flag.
    template <class F, class V> void Value(const std::string& s, const F& f, V& v) const {
        if constexpr (std::is_same_v<V, std::string>) {
            v = Text(s, f.key, f.text);
            // An empty path stays empty instead of becoming the project folder, so that the item
            // can later fill in the project's own output folder.
            if (f.form == Form::Path && !v.empty()) v = kiv::misc::CombinePath(m_Folder, v);
        } else if constexpr (std::is_same_v<V, FILETIME>) {
            v = Time(s, f.key);
        } else if constexpr (std::is_array_v<V>) {
            kiv::GbkCopyToField(v, Text(s, f.key, f.text));
        } else {
            // Both kinds of number arrive as int; byte members then go through ToByte, so an
            // oversized number in the file is limited rather than wrapped.
            const int n = f.form == Form::Bool ? Bool(s, f.key, f.def) : Int(s, f.key, f.def);
            if constexpr (std::is_same_v<V, std::uint8_t>)
                v = ToByte(n);
            else
                v = n;
        }
    }
    // A missing key, an empty value and a text that StringtoLong rejects all give def.
    int Int(const std::string& section, const char* key, int def) const {
        const auto v = m_Ini.Get(section, key);
        std::int32_t n = 0;
        return v && !v->empty() && StringtoLong(*v, n) ? n : def;
    }
    int Bool(const std::string& section, const char* key, int def) const {
        const auto v = m_Ini.Get(section, key);
        int b = 0;
        return v && !v->empty() && StringtoBool(*v, b) ? b : def;
    }
    // A text ends at a stray carriage return or NUL: the file could not
    // hold it again, and the next save would drop the whole key.
    std::string Text(const std::string& section, const char* key, const char* def) const {
        const auto v = m_Ini.Get(section, key);
        // The explicit length 2 keeps the NUL in the search set; without it the view would end at
        // that NUL and only the carriage return would be found. When neither occurs, npos makes
        // substr return the whole text.
        return v ? v->substr(0, v->find_first_of(std::string_view("\r\0", 2))) : std::string(def);
    }
    // "HHHHHHHH-LLLLLLLL"; a damaged text reads as 0 (or a damaged half as 0).
    FILETIME Time(const std::string& section, const char* key) const {
        FILETIME t{};
        const std::string text = Text(section, key, "");
        // Eight digits, a separator and eight digits make 17 characters, so the high half starts
        // at 0 and the low half at 9. The test also guarantees the eight characters that HexHalf
        // reads from each start.
        if (text.size() != 17) return t;
        if (!HexHalf(text, 0, t.dwHighDateTime)) t.dwHighDateTime = 0;
        if (!HexHalf(text, 9, t.dwLowDateTime)) t.dwLowDateTime = 0;
        return t;
    }

    const kiv::PrivateProfile& m_Ini;
    const std::string& m_Folder;
};

// Writes in the value forms of the project file. A value the file cannot
// hold (a line break) is left out.
class Writer {
  public:
    Writer(kiv::PrivateProfile& ini, const std::string& folder) : m_Ini(ini), m_Folder(folder) {}

    template <class T> void Write(const std::string& section, const T& object, FieldList<T> fields) {
        for (const Field<T>& f : fields)
            std::visit([&](auto member) { Value(section, f, object.*member); }, f.member);
    }

  private:
    // Mirrors Reader::Value branch by branch; a change to the form of a value has to be made in
    // both.
    template <class F, class V> void Value(const std::string& s, const F& f, const V& v) {
        if constexpr (std::is_same_v<V, std::string>) {
            char relative[KIV_PATH_BUFFER];
            // The order of the tests matters: relative is filled only by the last call, and it is
            // used below only when that call returned 1. A path outside the project folder is
            // written as it stands.
            const bool inside = f.form == Form::Path && !v.empty() &&
                                PathRelativePathToEx(relative, v.c_str(), m_Folder.c_str()) == 1;
            Text(s, f.key, inside ? kiv::ToStoredPath(relative) : v);
        } else if constexpr (std::is_same_v<V, FILETIME>) {
            char buf[24];
            // Two quotes, sixteen digits and the dash make 19 characters, 20 with the terminator,
            // so 24 bytes are enough. Zero padding keeps the length at the 17 characters between
            // the quotes that Reader::Time expects.
            std::snprintf(buf, sizeof buf, "\"%08X-%08X\"", static_cast<unsigned>(v.dwHighDateTime),
                          static_cast<unsigned>(v.dwLowDateTime));
            Put(s, f.key, buf);
        } else if constexpr (std::is_array_v<V>) {
            Text(s, f.key, kiv::FieldText(v));
        } else if (f.form == Form::Bool) {
            Put(s, f.key, BooltoString(v));
        } else {
            Put(s, f.key, LongtoString(v, KIV_RADIX_DEC));
        }
    }
    void Text(const std::string& s, const char* key, const std::string& v) { Put(s, key, "\"" + v + "\""); }
    void Put(const std::string& s, const char* key, const std::string& v) { m_Ini.Set(s, key, v); }

    kiv::PrivateProfile& m_Ini;
    const std::string& m_Folder;
};

} // namespace

// Works in a fixed order: group skeleton, file entries, settings, validation. Returns 0 only for a
// null item.
int CKeilProjectFileIni::Load(CKeilProjectItem* item) {
    if (!item) return 0;
    m_szProjectPath[0] = 0;
    CustomGetProjectPath(m_szProjectPath, GetPath().c_str());
    const std::string folder = m_szProjectPath;
    const CKivoraCfgCtrl& languages = m_pCfgCtrl ? *m_pCfgCtrl : FixedLanguageTable();

    // The result must stay alive for the whole function, as the Reader refers to the document it
    // points to.
    const auto ini = kiv::LoadPrivateProfileCached(GetPath());
    const Reader r(*ini, folder);

    if (CKivGroup* group = item->GetKivGroup()) {
        // The group headers must exist before the loop, because an entry whose group header cannot
        // be found is not inserted.
        item->EnsureGroups();
        for (const std::string& section : ini->Sections()) {
            const FileGroup* kind = nullptr;
            for (const FileGroup& g : kFileGroups)
                if (section.compare(0, std::strlen(g.prefix), g.prefix) == 0) kind = &g;
            // Sections without a known prefix, such as the settings sections, are not files and
            // are passed over here.
            if (!kind) continue;

            KivItem entry{};
            // With the section "Source/src/main.c" rest is "src/main.c", which is then resolved
            // against the project folder. A section with nothing after the prefix, or a path that
            // does not fit szPath, is skipped.
            const std::string rest = section.substr(std::strlen(kind->prefix));
            // A name with a stray carriage return could not be written back.
            if (rest.empty() || rest.find('\r') != std::string::npos ||
                !KivCopyText(entry.szPath, kiv::misc::CombinePath(folder, rest)))
                continue;
            // A section repeated in a damaged file names the file once.
            if (group->IsFullInGroup(kind->group, entry.szPath)) continue;
            // The common fields come first, since the stored FileType decides which option table
            // is read next.
            r.Read(section, entry, kind->fields);
            entry.nImage = 5;
            if (kind->group == KIV_GROUP_SOURCE) {
                entry.nBuildState = 5;
                // Types 1 and 2 are taken from the file as they are. Any other value is replaced
                // by what the language table says about the path, and a file the table rejects is
                // left out of the list.
                if (entry.nFileType != 1 && entry.nFileType != 2) {
                    int language = 0;
                    if (!languages.CheckFileLanValid(KIV_GROUP_SOURCE, entry.szPath, language)) continue;
                    entry.nFileType = ToByte(language);
                }
                r.Read<KivItem>(section, entry,
                                entry.nFileType == 1 ? FieldList<KivItem>(kAsmFields) : kC51Fields);
            }
            entry.nCode = static_cast<std::uint8_t>(kind->group + 0x10);
            // Looked up again for each entry, because inserting into one group shifts the headers
            // of the groups behind it.
            const int at = group->GetItemIndex(kind->group);
            // Places the entry behind the group's last child: a header at index 1 with two
            // children gives 1 + 2 + 1 = 4. File order within a group thus follows section order.
            if (at >= 0) group->InsertItem(at + group->GetItemChildCount(kind->group) + 1, &entry, 1);
        }
    }

    // A missing section leaves its object as it was, whereas a present section resets its missing
    // keys to the defaults of the table.
    if (r.Has(kTarget)) r.Read<CKeilTargetCtrl>(kTarget, *item->GetTargetCtrl(), kTargetFields);
    if (r.Has(kLink)) r.Read<CKeilLinkCtrl>(kLink, *item->GetLinkCtrl(), kLinkFields);
    if (r.Has(kOutPut)) {
        item->GetOutPutCtrl()->HexFile = 1;
        r.Read<CKeilOutPutCtrl>(kOutPut, *item->GetOutPutCtrl(), kOutPutFields);
    }
    if (r.Has(kProjectAsm)) r.Read<KivItem>(kProjectAsm, *item->GetAsmCtrl(), kAsmFields);
    if (r.Has(kProjectC51)) {
        r.Read<KivItem>(kProjectC51, *item->GetC51Ctrl(), kC51Fields);
        SetKeilC51CtrlValid(item->GetC51Ctrl());
    }
    // Has to come last: it limits the loaded values and builds the output entries from the output
    // name and path just read.
    item->SetVaild();
    return 1;
}

// Compose's result is passed on to EditPrivateProfile as a bool, so a refusal to compose is
// reported there as false.
int CKeilProjectFileIni::Save(CKeilProjectItem* item) {
    if (!item || GetPath().empty()) return 0;
    return kiv::EditPrivateProfile(GetPath(),
                                   [&](kiv::PrivateProfile& ini) { return Compose(item, ini) != 0; })
               ? 1
               : 0;
}

int CKeilProjectFileIni::Compose(CKeilProjectItem* item, kiv::PrivateProfile& ini) {
    if (!item || GetPath().empty()) return 0;
    m_szProjectPath[0] = 0;
    CustomGetProjectPath(m_szProjectPath, GetPath().c_str());
    const std::string folder = m_szProjectPath;
    // Validation precedes writing, so limited values, filled-in output names and a refreshed
    // output group are what reach the document.
    item->SetVaild();
    Writer w(ini, folder);
    if (CKivGroup* group = item->GetKivGroup()) {
        for (const FileGroup& g : kFileGroups) {
            const int count = group->GetItemChildCount(g.group);
            for (int i = 0; i < count; ++i) {
                const KivItem* e = group->GetItem(g.group, i);
                if (!e) break;
                char relative[KIV_PATH_BUFFER];
                const std::string path = kiv::FieldText(e->szPath);
                // A result of 1 means the file lies inside the folder and relative is usable;
                // otherwise the section name carries the full path. A source main.c directly in
                // the folder becomes "Source/main.c".
                const int inside = PathRelativePathToEx(relative, path.c_str(), folder.c_str());
                const std::string name = std::string(g.prefix) + (inside == 1 ? kiv::ToStoredPath(relative)
                                                                              : kiv::misc::MemoryPath(path));
                w.Write(name, *e, g.fields);
                // Only source files carry language options; a source of a type other than 1 or 2
                // keeps just its common fields.
                if (g.group != KIV_GROUP_SOURCE) continue;
                if (e->nFileType == 1)
                    w.Write<KivItem>(name, *e, kAsmFields);
                else if (e->nFileType == 2)
                    w.Write<KivItem>(name, *e, kC51Fields);
            }
        }
    }
    // The getters return the temporary copies while temporary mode is on, so it is those settings
    // that are written then.
    w.Write<CKeilTargetCtrl>(kTarget, *item->GetTargetCtrl(), kTargetFields);
    w.Write<CKeilLinkCtrl>(kLink, *item->GetLinkCtrl(), kLinkFields);
    w.Write<CKeilOutPutCtrl>(kOutPut, *item->GetOutPutCtrl(), kOutPutFields);
    w.Write<KivItem>(kProjectAsm, *item->GetAsmCtrl(), kAsmFields);
    w.Write<KivItem>(kProjectC51, *item->GetC51Ctrl(), kC51Fields);
    return 1;
}
