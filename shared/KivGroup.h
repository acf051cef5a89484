#pragma once
// The project model: one flat array of entry records (KivItem) and one
// project record (KivProject), held by CKivGroup in a main copy and a
// temporary copy that a properties dialog edits and then applies or drops.
//
// The array is ordered: root, source group and its files, header group and
// its files, library group and its files, output group and its files. A
// group's files are the entries directly after the group entry that share its
// low nibble. The array grows as needed: SetDataBuff gives the initial
// capacity, never a limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "abi/WinTypes.h"
#include "platform/core/Gbk.h"

// Entry codes: high nibble kind, low nibble group.
enum : std::uint8_t {
    KIV_CODE_ROOT = 0x00,
    KIV_GROUP_SOURCE = 0x11,
    KIV_GROUP_HEADER = 0x12,
    KIV_GROUP_LIBRARY = 0x13,
    KIV_GROUP_OUTPUT = 0x14,
    KIV_FILE_SOURCE = 0x21,
    KIV_FILE_HEADER = 0x22,
    KIV_FILE_LIBRARY = 0x23,
    KIV_FILE_OUTPUT = 0x24,
};

// One entry. Holds no pointers: arrays of it are copied as raw blocks.
struct KivItem {
    std::uint8_t nCode;     // entry code
    char szPath[256];       // file: full path; group: display name; root: project name
    std::uint8_t nImage;    // tree image: 1 root, 3 group, 5 file
    std::uint8_t nFileType; // language nibble: 1 assembler, 2 C, 3 library, 4 text
    std::uint8_t bExcludeBuild;
    std::uint8_t nBankNumb;
    FILETIME ftFileTime; // source last-write time at the last compile
    FILETIME ftObjTime;  // object (or output) file time
    std::uint8_t bModified;
    std::uint8_t nBuildState; // not stored in the project file
    std::uint8_t bMod51;
    std::uint8_t bUseSet;
    std::uint8_t bUseReSet;
    char szSet[128];
    char szReSet[128];
    char szHeadPath[256]; // root entry: the project's alias
    char szMisc[256];
    std::uint8_t bDebug;
    std::uint8_t bGenerateSrc;
    std::uint8_t bNoAregs;
    std::uint8_t nOptimize;      // 0 size, 1 speed, 2 default
    std::uint8_t nOptimizeLayer; // 0..9, 10 default
};

// The project record. pDepict is a heap text owned by the record (malloc'd);
// copy a KivProject only through the functions below or CKivGroup.
struct KivProject {
    std::int32_t nFormat; // 0 OMF, 1 UBROF
    char szPath[256];     // project folder: the project file without extension
    char szDebugPath[256];
    char szSysPath[256];
    char szOutPutPath[256];
    char szHeadPath[256];
    char szName[256];
    char szAlias[256];
    char* pDepict; // description, null when none
};

// Copies text with its NUL into a fixed field of a record. A text that does
// not fit is refused (false, field unchanged), never cut.
template <std::size_t N> bool KivCopyText(char (&field)[N], std::string_view text) {
    return kiv::CopyWholeToField(field, text);
}

// Free accessors. Setters refuse (return false, record unchanged) a text that
// does not fit its 256-byte field or a null argument; they never cut.
int GetProjectFormat(const KivProject* p);
void SetProjectFormat(KivProject* p, int format);
const char* GetProjectPath(const KivProject* p);
const char* GetProjectDebugPath(const KivProject* p);
const char* GetProjectSysPath(const KivProject* p);
const char* GetProjectOutPutPath(const KivProject* p);
const char* GetProjectHeadPath(const KivProject* p);
const char* GetProjectName(const KivProject* p);
const char* GetProjectAlias(const KivProject* p);
const char* GetProjectDepict(const KivProject* p);
// Stores folder and derives folder/Debug, folder/System and folder/Output.
bool SetProjectPath(KivProject* p, const char* folder);
bool SetProjectName(KivProject* p, const char* name);
bool SetProjectAlias(KivProject* p, const char* alias);
bool SetProjectHeadPath(KivProject* p, const char* path);
// Frees the old description. copy true stores a heap copy of text; copy false
// takes over text, which must come from malloc/strdup.
void SetProjectDepict(KivProject* p, const char* text, bool copy);
// Fills a fresh record from a project file path ("/w/demo.kpf"): name "demo",
// folder "/w/demo" and its three subfolders, format 0, alias = name, an
// empty description. False (record unchanged) when a field would not fit.
bool SetProjectPathDefault(KivProject* p, const char* projectFile);

class CKivGroup {
  public:
    CKivGroup();
    virtual ~CKivGroup();
    // Copies are deep: arrays and descriptions are duplicated.
    CKivGroup(const CKivGroup& other);
    CKivGroup& operator=(const CKivGroup& other);

    int SetDataBuff(int capacity);
    int CleanDataBuff();
    void CleanProject();
    void CleanUsedCounts();
    KivProject* GetKivProject();
    long GetUsedCounts() const;
    void CountAdd(int n);
    void CountDelete(int n);
    static unsigned long GetSize(int n) { return static_cast<unsigned long>(n) * sizeof(KivItem); }
    KivItem* GetBuff();
    int GetCapacity() const;

    void SetTempModule();
    void CleanTempModule();
    // Switches between the copies while both exist; allocates and frees nothing.
    void SetTempTempModule(int on) { m_bTempModule = on ? 1 : 0; }
    int DumpBuffToTemp();
    int DumpTempToBuff();

    int AddItem(const KivItem* items, int n);
    int InsertItem(int index, const KivItem* items, int n);
    int DeleteItem(int index, int n);
    int MovItem(int from, int to);

    int GetItemGroupId(int i) const;
    int GetItemImage(int i) const;
    int GetItemLanguage(int i) const;
    const char* GetItemPathFile(int i) const;

    // The first free slot after the used records (the array grows when full);
    // fill it, then CountAdd(1).
    KivItem* GetItem();
    KivItem* GetItem(int i);
    KivItem* GetItem(const char* path);
    KivItem* GetItem(unsigned char group, int child);
    KivItem* GetItem(const char* path, unsigned char group);
    int GetItemIndex(const char* path) const;
    int GetItemIndex(unsigned char code) const;
    int GetItemChildCount(unsigned char group) const;
    int GetAbsoulteIndex(unsigned char group, int child) const;
    int GetIndexFullInGroup(unsigned char group, const char* path) const;
    int IsFullInGroup(unsigned char group, const char* path) const;
    int GetItemInGroup(unsigned char group, const char* name) const;
    KivItem* GetItemNameInGroup(unsigned char group, const char* name);
    int IsNameInGroup(unsigned char group, const char* name) const;

  private:
    struct Copy {
        int nBuffSize = 0;
        int nUsedCounts = 0;
        KivItem* pBuff = nullptr; // malloc'd
    };
    Copy& Active() { return m_bTempModule ? m_Temp : m_Main; }
    const Copy& Active() const { return m_bTempModule ? m_Temp : m_Main; }
    KivProject& ActiveProject() { return m_bTempModule ? m_TempProject : m_Project; }
    int IsTempModule() const { return m_bTempModule; }
    bool Reserve(int total);
    bool IsIndexOutRange(int i) const;
    void FreeAll();
    static void CopyInto(Copy& to, const Copy& from);
    static void CopyProject(KivProject& to, const KivProject& from);

    Copy m_Main;
    Copy m_Temp;
    int m_bTempModule = 0;
    KivProject m_Project{};
    KivProject m_TempProject{};
};
