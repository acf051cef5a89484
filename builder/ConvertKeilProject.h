#pragma once
// Importer of a µVision2 project file (".uv2"): the C and assembler source
// files with their per-file options, and the project-wide target, linker,
// output, assembler and C settings. Everything else in the file is ignored.
//
// The text is untrusted: every read is bounds-checked, numbers that do not
// fit 32 bits are not numbers, text values holding control characters fail,
// and fields are filled cut to their width on a character boundary.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "builder/KeilProjectItem.h"

class CConvertKeilProject {
  public:
    CConvertKeilProject();
    virtual ~CConvertKeilProject();
    CConvertKeilProject(const CConvertKeilProject&) = default;
    CConvertKeilProject& operator=(const CConvertKeilProject&) = default;

    // 1 converted; 0 when the file cannot be read or lacks the two header
    // lines, and then the item is unchanged. The settings go to the objects
    // the item's getters return, the files to the end of the source group.
    int ConvertProject(const char* uv2Path, CKeilProjectItem* item);

  private:
    enum class Block { Project, Group, AsmFile, CFile };
    // An imported file while the import runs: its group number, its type in
    // the file line, its register-symbol code (3: not given) and include
    // flag, besides the entry being built.
    struct Imported {
        KivItem entry{};
        long long group = 0;
        long long type = 0;
        int code = 3;
        int include = 1;
        bool valid = false; // the path fits the entry
    };

    int ReadProjectToBuff(const char* path);
    int ReadProjectVersion();
    void IndexText();
    void GetProjectCtrl();
    void GetFiles();
    void GetProjectFilesCtrl();
    void GetGroupCtrl(long long group);
    void GetGroupFileCtrl(long long group, std::size_t index);
    void SetCtrlCombine(Imported& file);
    // Reads the keyword lines of a block from pos to "EndOpt".
    void ReadBlock(std::size_t pos, Block kind, Imported* file);
    bool GetOptions(long long a, long long b, long long c, std::size_t& pos) const;

    // Readers over m_Text; pos moves past what was read. None reads past the
    // end of the text.
    void TrimLeft(std::size_t& pos) const;
    bool ReadWord(std::size_t& pos, std::string& word) const;
    int ReadSection(const std::string& word) const;
    static bool GetConstantData(const std::string& word, std::uint32_t& value);
    bool GetData(std::size_t& pos, std::uint32_t& value) const;
    bool GetString(std::size_t& pos, std::string& text) const;
    bool Match(std::size_t& pos, char c) const;
    bool GetByteValue(std::size_t& pos, std::uint32_t& value) const;
    bool GetRange(std::size_t& pos, std::uint32_t& start, std::uint32_t& second) const;
    std::size_t PtrTotheNexLine(std::size_t pos) const;
    bool IsLineEnd(std::size_t pos) const;

    void DoAsmData(int code, std::size_t pos, KivItem* record, int& regCode);
    void DoC51Data(int code, std::size_t pos, KivItem* record);
    void DoTargetData(int code, std::size_t pos);
    void DoLinkData(int code, std::size_t pos);
    void DoTargetRange(int code, std::size_t pos);
    void DoBankRange(std::size_t pos);
    void DoBankNumber(std::size_t pos);

    CKeilProjectItem* m_pProjectItem = nullptr; // not owned
    char m_szUv2Folder[256] = {};
    KivItem m_GroupAsm{};
    KivItem m_GroupC51{};
    int m_nGroupCode = 3;   // the group's register-symbol code
    int m_nProjectCode = 0; // the project's register-symbol code
    int m_nFileCount = 0;
    std::string m_Text;
    std::vector<Imported> m_Files;
    long long m_nGroupCount = 0;
    std::map<std::tuple<long long, long long, long long>, std::size_t> m_Blocks; // first block of each number
};
