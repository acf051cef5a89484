#include "builder/KeilProjectFileIni.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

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

struct FileGroup {
    std::uint8_t group;
    const char* prefix;
};
constexpr FileGroup kFileGroups[] = {
    {KIV_GROUP_SOURCE, "Source/"},
    {KIV_GROUP_HEADER, "Header/"},
    {KIV_GROUP_LIBRARY, "Library/"},
    {KIV_GROUP_OUTPUT, "Output/"},
};

std::uint8_t ToByte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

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
        v = v * 16 + static_cast<DWORD>(d);
    }
    out = v;
    return true;
}

// Typed reads from one parsed file, with the value forms of the project file.
class Reader {
  public:
    explicit Reader(const kiv::PrivateProfile& ini) : m_Ini(ini) {}
    bool Has(const char* section) const { return m_Ini.HasSection(section); }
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
    std::string Text(const std::string& section, const char* key, const char* def = "") const {
        const auto v = m_Ini.Get(section, key);
        return v ? v->substr(0, v->find_first_of(std::string_view("\r\0", 2))) : std::string(def);
    }
    // "HHHHHHHH-LLLLLLLL"; a damaged text reads as 0 (or a damaged half as 0).
    FILETIME Time(const std::string& section, const char* key) const {
        FILETIME t{};
        const std::string text = Text(section, key);
        if (text.size() != 17) return t;
        if (!HexHalf(text, 0, t.dwHighDateTime)) t.dwHighDateTime = 0;
        if (!HexHalf(text, 9, t.dwLowDateTime)) t.dwLowDateTime = 0;
        return t;
    }

  private:
    const kiv::PrivateProfile& m_Ini;
};

void ReadAsmKeys(const Reader& r, const std::string& s, KivItem* item) {
    item->bMod51 = ToByte(r.Bool(s, "Mod51", 0));
    item->bUseSet = ToByte(r.Bool(s, "UseSet", 0));
    item->bUseReSet = ToByte(r.Bool(s, "UseReSet", 0));
    kiv::GbkCopyToField(item->szSet, r.Text(s, "Set"));
    kiv::GbkCopyToField(item->szReSet, r.Text(s, "ReSet"));
    kiv::GbkCopyToField(item->szHeadPath, r.Text(s, "HeadPath"));
    kiv::GbkCopyToField(item->szMisc, r.Text(s, "Misc"));
}

void ReadC51Keys(const Reader& r, const std::string& s, KivItem* item) {
    item->nOptimize = ToByte(r.Int(s, "Optimize", 0));
    item->nOptimizeLayer = ToByte(r.Int(s, "OptimizeLayer", 0));
    item->bGenerateSrc = ToByte(r.Bool(s, "GenerateSrc", 0));
    item->bUseSet = ToByte(r.Bool(s, "UseSet", 0));
    item->bUseReSet = ToByte(r.Bool(s, "UseReSet", 0));
    item->bNoAregs = ToByte(r.Bool(s, "NoAregs", 0));
    kiv::GbkCopyToField(item->szSet, r.Text(s, "Set"));
    kiv::GbkCopyToField(item->szReSet, r.Text(s, "ReSet"));
    kiv::GbkCopyToField(item->szHeadPath, r.Text(s, "HeadPath"));
    kiv::GbkCopyToField(item->szMisc, r.Text(s, "Misc"));
}

// Writes in the value forms of the project file. A value the file cannot
// hold (a line break) is left out.
class Writer {
  public:
    explicit Writer(kiv::PrivateProfile& ini) : m_Ini(ini) {}
    void Int(const std::string& s, const char* key, int v) { Put(s, key, LongtoString(v, KIV_RADIX_DEC)); }
    void Bool(const std::string& s, const char* key, int v) { Put(s, key, BooltoString(v)); }
    void Text(const std::string& s, const char* key, const std::string& v) { Put(s, key, "\"" + v + "\""); }
    void Time(const std::string& s, const char* key, const FILETIME& t) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "\"%08X-%08X\"", static_cast<unsigned>(t.dwHighDateTime),
                      static_cast<unsigned>(t.dwLowDateTime));
        Put(s, key, buf);
    }

  private:
    void Put(const std::string& s, const char* key, const std::string& v) { m_Ini.Set(s, key, v); }
    kiv::PrivateProfile& m_Ini;
};

void WriteAsmKeys(Writer& w, const std::string& s, const KivItem* item) {
    w.Bool(s, "Mod51", item->bMod51);
    w.Bool(s, "UseSet", item->bUseSet);
    w.Bool(s, "UseReSet", item->bUseReSet);
    w.Text(s, "Set", kiv::FieldText(item->szSet));
    w.Text(s, "ReSet", kiv::FieldText(item->szReSet));
    w.Text(s, "HeadPath", kiv::FieldText(item->szHeadPath));
    w.Text(s, "Misc", kiv::FieldText(item->szMisc));
}

void WriteC51Keys(Writer& w, const std::string& s, const KivItem* item) {
    w.Int(s, "Optimize", item->nOptimize);
    w.Int(s, "OptimizeLayer", item->nOptimizeLayer);
    w.Bool(s, "GenerateSrc", item->bGenerateSrc);
    w.Bool(s, "UseSet", item->bUseSet);
    w.Bool(s, "UseReSet", item->bUseReSet);
    w.Bool(s, "NoAregs", item->bNoAregs);
    w.Text(s, "Set", kiv::FieldText(item->szSet));
    w.Text(s, "ReSet", kiv::FieldText(item->szReSet));
    w.Text(s, "HeadPath", kiv::FieldText(item->szHeadPath));
    w.Text(s, "Misc", kiv::FieldText(item->szMisc));
}

const CKivoraCfgCtrl& FixedLanguageTable() {
    static const CKivoraCfgCtrl* table = [] {
        auto* t = new CKivoraCfgCtrl;
        t->LoadData();
        return t;
    }();
    return *table;
}

} // namespace

int CKeilProjectFileIni::Load(CKeilProjectItem* item) {
    if (!item) return 0;
    m_szProjectPath[0] = 0;
    CustomGetProjectPath(m_szProjectPath, GetPath().c_str());
    const std::string folder = m_szProjectPath;
    const CKivoraCfgCtrl& languages = m_pCfgCtrl ? *m_pCfgCtrl : FixedLanguageTable();

    const auto ini = kiv::LoadPrivateProfileCached(GetPath());
    const Reader r(*ini);

    if (CKivGroup* group = item->GetKivGroup()) {
        item->EnsureGroups();
        for (const std::string& section : ini->Sections()) {
            const FileGroup* kind = nullptr;
            for (const FileGroup& g : kFileGroups)
                if (section.compare(0, std::strlen(g.prefix), g.prefix) == 0) kind = &g;
            if (!kind) continue;

            KivItem entry{};
            const std::string rest = section.substr(std::strlen(kind->prefix));
            // A name with a stray carriage return could not be written back.
            if (rest.empty() || rest.find('\r') != std::string::npos ||
                !KivCopyText(entry.szPath, kiv::misc::CombinePath(folder, rest)))
                continue;
            // A section repeated in a damaged file names the file once.
            if (group->IsFullInGroup(kind->group, entry.szPath)) continue;
            const int fileType = r.Int(section, "FileType", 0);
            entry.nFileType = ToByte(fileType);
            switch (kind->group) {
            case KIV_GROUP_SOURCE:
                entry.nBankNumb = ToByte(r.Int(section, "BankNumb", 0));
                entry.ftFileTime = r.Time(section, "FileTime");
                entry.ftObjTime = r.Time(section, "ObjTime");
                entry.bExcludeBuild = ToByte(r.Bool(section, "ExcludeBuild", 0));
                entry.bDebug = ToByte(r.Bool(section, "Debug", 0));
                break;
            case KIV_GROUP_HEADER:
                entry.ftFileTime = r.Time(section, "FileTime");
                break;
            case KIV_GROUP_LIBRARY:
                entry.ftFileTime = r.Time(section, "FileTime");
                entry.nBankNumb = ToByte(r.Int(section, "BankNumb", 0));
                entry.bExcludeBuild = ToByte(r.Bool(section, "ExcludeBuild", 0));
                break;
            default:
                entry.ftObjTime = r.Time(section, "ObjTime");
                break;
            }
            entry.nImage = 5;
            if (kind->group == KIV_GROUP_SOURCE) {
                entry.nBuildState = 5;
                if (fileType != 1 && fileType != 2) {
                    int language = 0;
                    if (!languages.CheckFileLanValid(KIV_GROUP_SOURCE, entry.szPath, language)) continue;
                    entry.nFileType = ToByte(language);
                }
                if (entry.nFileType == 1)
                    ReadAsmKeys(r, section, &entry);
                else
                    ReadC51Keys(r, section, &entry);
            }
            entry.nCode = static_cast<std::uint8_t>(kind->group + 0x10);
            const int at = group->GetItemIndex(kind->group);
            if (at >= 0) group->InsertItem(at + group->GetItemChildCount(kind->group) + 1, &entry, 1);
        }
    }

    if (r.Has(kTarget)) {
        CKeilTargetCtrl* t = item->GetTargetCtrl();
        const std::string s = kTarget;
        t->RamSize = r.Int(s, "RamSize", 0);
        t->RamModal = r.Int(s, "RamModal", 0);
        t->ProgramModal = r.Int(s, "ProgramModal", 0);
        t->Rtos = r.Int(s, "Rtos", 0);
        t->CodeBase1 = r.Text(s, "CodeBase1");
        t->CodeBase2 = r.Text(s, "CodeBase2");
        t->CodeBase3 = r.Text(s, "CodeBase3");
        t->CodeLen1 = r.Text(s, "CodeLen1");
        t->CodeLen2 = r.Text(s, "CodeLen2");
        t->CodeLen3 = r.Text(s, "CodeLen3");
        t->XdataBase1 = r.Text(s, "XdataBase1");
        t->XdataBase2 = r.Text(s, "XdataBase2");
        t->XdataBase3 = r.Text(s, "XdataBase3");
        t->XdataLen1 = r.Text(s, "XdataLen1");
        t->XdataLen2 = r.Text(s, "XdataLen2");
        t->XdataLen3 = r.Text(s, "XdataLen3");
        t->UseBank = r.Bool(s, "UseBank", 0);
        t->BankNumbles = r.Int(s, "BankNumbles", 0);
        t->BankBase = r.Int(s, "BankBase", 0);
        t->BankEnd = r.Int(s, "BankEnd", 0);
    }
    if (r.Has(kLink)) {
        CKeilLinkCtrl* l = item->GetLinkCtrl();
        const std::string s = kLink;
        l->Code = r.Text(s, "Code");
        l->Xdata = r.Text(s, "Xdata");
        l->Pdata = r.Text(s, "Pdata");
        l->Precede = r.Text(s, "Precede");
        l->Bit = r.Text(s, "Bit");
        l->BitBase = r.Text(s, "BitBase");
        l->DataBase = r.Text(s, "DataBase");
        l->Data = r.Text(s, "Data");
        l->IdataBase = r.Text(s, "IdataBase");
        l->Idata = r.Text(s, "Idata");
        l->Stack = r.Text(s, "Stack");
        l->CodeRange = r.Text(s, "CodeRange");
        l->XdataRange = r.Text(s, "XdataRange");
        l->UseTargetLayout = r.Bool(s, "UseTargetLayout", 1);
        l->Misc = r.Text(s, "Misc");
    }
    if (r.Has(kOutPut)) {
        CKeilOutPutCtrl* o = item->GetOutPutCtrl();
        const std::string s = kOutPut;
        o->HexFile = 1;
        o->BinFile = r.Bool(s, "BinFile", 0);
        o->OutPutName = r.Text(s, "OutPutName");
        // Stored relative to the project folder when inside it, so a copied
        // or moved project builds into its own folder, not the original's.
        o->OutPutPath = r.Text(s, "OutPutPath");
        if (!o->OutPutPath.empty()) o->OutPutPath = kiv::misc::CombinePath(folder, o->OutPutPath);
        o->BinFileFill = r.Text(s, "BinFileFill", "0xFF");
        o->OutPutAfterExeCheck = r.Bool(s, "OutPutAfterExeCheck", 0);
        o->OutPutAfterExe = r.Text(s, "OutPutAfterExe");
        o->OutPutBeforExeCheck = r.Bool(s, "OutPutBeforExeCheck", 0);
        o->OutPutBeforExe = r.Text(s, "OutPutBeforExe");
    }
    if (r.Has(kProjectAsm)) ReadAsmKeys(r, kProjectAsm, item->GetAsmCtrl());
    if (r.Has(kProjectC51)) {
        ReadC51Keys(r, kProjectC51, item->GetC51Ctrl());
        SetKeilC51CtrlValid(item->GetC51Ctrl());
    }
    item->SetVaild();
    return 1;
}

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
    item->SetVaild();
    {
        Writer w(ini);
        if (CKivGroup* group = item->GetKivGroup()) {
            for (const FileGroup& g : kFileGroups) {
                const int count = group->GetItemChildCount(g.group);
                for (int i = 0; i < count; ++i) {
                    const KivItem* e = group->GetItem(g.group, i);
                    if (!e) break;
                    char relative[KIV_PATH_BUFFER];
                    const std::string path = kiv::FieldText(e->szPath);
                    const int inside = PathRelativePathToEx(relative, path.c_str(), folder.c_str());
                    const std::string name =
                        std::string(g.prefix) +
                        (inside == 1 ? kiv::ToStoredPath(relative) : kiv::misc::MemoryPath(path));
                    w.Int(name, "FileType", e->nFileType);
                    switch (g.group) {
                    case KIV_GROUP_SOURCE:
                        w.Int(name, "BankNumb", e->nBankNumb);
                        w.Time(name, "FileTime", e->ftFileTime);
                        w.Time(name, "ObjTime", e->ftObjTime);
                        w.Bool(name, "ExcludeBuild", e->bExcludeBuild);
                        w.Bool(name, "Debug", e->bDebug);
                        if (e->nFileType == 1)
                            WriteAsmKeys(w, name, e);
                        else if (e->nFileType == 2)
                            WriteC51Keys(w, name, e);
                        break;
                    case KIV_GROUP_HEADER:
                        w.Time(name, "FileTime", e->ftFileTime);
                        break;
                    case KIV_GROUP_LIBRARY:
                        w.Time(name, "FileTime", e->ftFileTime);
                        w.Int(name, "BankNumb", e->nBankNumb);
                        w.Bool(name, "ExcludeBuild", e->bExcludeBuild);
                        break;
                    default:
                        w.Time(name, "ObjTime", e->ftObjTime);
                        break;
                    }
                }
            }
        }

        const CKeilTargetCtrl* t = item->GetTargetCtrl();
        const std::string target = kTarget;
        w.Int(target, "RamSize", t->RamSize);
        w.Int(target, "RamModal", t->RamModal);
        w.Int(target, "ProgramModal", t->ProgramModal);
        w.Int(target, "Rtos", t->Rtos);
        w.Text(target, "CodeBase1", t->CodeBase1);
        w.Text(target, "CodeBase2", t->CodeBase2);
        w.Text(target, "CodeBase3", t->CodeBase3);
        w.Text(target, "CodeLen1", t->CodeLen1);
        w.Text(target, "CodeLen2", t->CodeLen2);
        w.Text(target, "CodeLen3", t->CodeLen3);
        w.Text(target, "XdataBase1", t->XdataBase1);
        w.Text(target, "XdataBase2", t->XdataBase2);
        w.Text(target, "XdataBase3", t->XdataBase3);
        w.Text(target, "XdataLen1", t->XdataLen1);
        w.Text(target, "XdataLen2", t->XdataLen2);
        w.Text(target, "XdataLen3", t->XdataLen3);
        w.Bool(target, "UseBank", t->UseBank);
        w.Int(target, "BankNumbles", t->BankNumbles);
        w.Int(target, "BankBase", t->BankBase);
        w.Int(target, "BankEnd", t->BankEnd);

        const CKeilLinkCtrl* l = item->GetLinkCtrl();
        const std::string link = kLink;
        w.Text(link, "Code", l->Code);
        w.Text(link, "Xdata", l->Xdata);
        w.Text(link, "Pdata", l->Pdata);
        w.Text(link, "Precede", l->Precede);
        w.Text(link, "Bit", l->Bit);
        w.Text(link, "BitBase", l->BitBase);
        w.Text(link, "DataBase", l->DataBase);
        w.Text(link, "Data", l->Data);
        w.Text(link, "IdataBase", l->IdataBase);
        w.Text(link, "Idata", l->Idata);
        w.Text(link, "Stack", l->Stack);
        w.Text(link, "CodeRange", l->CodeRange);
        w.Text(link, "XdataRange", l->XdataRange);
        w.Bool(link, "UseTargetLayout", l->UseTargetLayout);
        w.Text(link, "Misc", l->Misc);

        const CKeilOutPutCtrl* o = item->GetOutPutCtrl();
        const std::string output = kOutPut;
        w.Bool(output, "BinFile", o->BinFile);
        w.Text(output, "OutPutName", o->OutPutName);
        {
            char relative[KIV_PATH_BUFFER];
            const bool inside = !o->OutPutPath.empty() &&
                                PathRelativePathToEx(relative, o->OutPutPath.c_str(), folder.c_str()) == 1;
            w.Text(output, "OutPutPath", inside ? kiv::ToStoredPath(relative) : o->OutPutPath);
        }
        w.Text(output, "BinFileFill", o->BinFileFill);
        w.Bool(output, "OutPutAfterExeCheck", o->OutPutAfterExeCheck);
        w.Text(output, "OutPutAfterExe", o->OutPutAfterExe);
        w.Bool(output, "OutPutBeforExeCheck", o->OutPutBeforExeCheck);
        w.Text(output, "OutPutBeforExe", o->OutPutBeforExe);

        WriteAsmKeys(w, kProjectAsm, item->GetAsmCtrl());
        WriteC51Keys(w, kProjectC51, item->GetC51Ctrl());
    }
    return 1;
}
