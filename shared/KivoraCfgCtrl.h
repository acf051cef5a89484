#pragma once
// The table of languages and file types: which files a project may hold, in
// which group, their language names and the open-dialog filter texts.
#include <memory>
#include <string>
#include <vector>

// File type codes: high nibble role (1 source, 2 header, 0 other), low nibble
// language (1 assembler, 2 C, 3 library, 4 text).
enum : int {
    KIV_TYPE_ASM_SOURCE = 0x11,
    KIV_TYPE_ASM_INCLUDE = 0x21,
    KIV_TYPE_C_SOURCE = 0x12,
    KIV_TYPE_C_HEADER = 0x22,
    KIV_TYPE_TEXT = 0x04,
    KIV_TYPE_LIBRARY = 0x03,
};

class CLanguageItem {
  public:
    virtual ~CLanguageItem() = default;
    int nType = 0;
    int nReserved = 0;
    char szDepict[128] = {};
    char szExtension[128] = {}; // patterns separated by ";"
    char szReserved[128] = {};
};

class CKivoraCfgCtrl {
  public:
    CKivoraCfgCtrl() = default;
    virtual ~CKivoraCfgCtrl() = default;
    CKivoraCfgCtrl(const CKivoraCfgCtrl&) = delete;
    CKivoraCfgCtrl& operator=(const CKivoraCfgCtrl&) = delete;

    // Appends the six fixed entries.
    void LoadData();
    void SaveData() {}
    std::string GetWorkDir() const;
    // Binds the work folder to the active work directory of the parameter
    // block (fetched from the main frame); path is not used.
    void SetWorkDir(const char* path);

    CLanguageItem* GetLanguItem(int type) const;
    int GetFileType(const char* path) const; // -1 when no entry matches
    static int GetGroupType(int type);
    static int GetFileData(int group, int type) { return type & 0x0F; }
    static int IsValidLanInGroup(int group, int type);
    static int IsSrcFileType(int type);
    static int IsHedFileType(int type);
    static int IsLibFileType(int type) { return type == KIV_TYPE_LIBRARY ? 1 : 0; }
    // language = the file's language nibble (15 unknown); result: fits the group.
    int CheckFileLanValid(int group, const char* path, int& language) const;
    std::string GetFileLangDepict(int language) const;
    void GetAllLanguageName(std::vector<std::string>& out) const;
    // Appends ".asm" (language 1) or ".c" (language 2) to a name without ".".
    static void SetLanguageExtexsion(std::string& name, int language);
    int SetFileType(const char*) { return 0; }

    // Native filter lists: description and pattern texts, each ended by '\0'.
    std::string GetFileFilter(int group) const;
    std::string GetSrcFileFilter() const;
    std::string GetHedFileFilter() const;
    std::string GetLibFileFilter() const;
    std::string GetOthFileFilter() const;
    std::string GetAllFileFilter() const;
    static std::string GetProjectFileFilter();
    static std::string GetExeFileFilter();
    static std::string GetInputProjectFileFilter();

  protected:
    CLanguageItem* GetLanguItem(const char* path) const;
    // The path of "Kivora.cfg" through the user's store: the user's copy
    // when there is one, else the program folder's when there is one, else
    // where the user's copy goes (platform/core/UserStore.h). 0 when it does
    // not fit out.
    int GetCfgPathName(char* out, std::size_t outSize = 256) const;

  private:
    std::string BlockFilter(int highNibble, const char* combined) const;
    const char* m_pWorkDir = nullptr;
    std::vector<std::unique_ptr<CLanguageItem>> m_LanguageItems;
};

// A table of the six fixed entries, loaded once, for code given no table of
// its own. It lives as long as the process.
const CKivoraCfgCtrl& FixedLanguageTable();

// Texts of the library's own string table used here (GBK).
std::string KivProjectMiscString(unsigned id);
