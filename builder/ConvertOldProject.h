#pragma once
// Importer of the system's two older binary project formats (one layout,
// two header lines): files, memory model, on-chip RAM size, linker controls
// and per-file controls.
//
// The file is untrusted. Every length, count and check is verified before
// anything is taken over: a rejected file (message 53018) leaves the project
// item exactly as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "builder/KeilProjectItem.h"
#include "shared/KivoraCfgCtrl.h"

// Message number of a project file that cannot be imported.
inline constexpr unsigned KEIL_MSG_BAD_PROJECT_FILE = 53018;

class CConvertOldProject {
  public:
    CConvertOldProject() = default;
    virtual ~CConvertOldProject() = default;
    CConvertOldProject(const CConvertOldProject&) = default;
    CConvertOldProject& operator=(const CConvertOldProject&) = default;

    // 1 converted; 0 for a null path, or after message 53018 for a file that
    // cannot be opened, has no header line of either version, holds a length
    // or count out of range, ends early or fails a record check. cfg decides
    // the files' languages (the fixed table when null).
    int ConvertProject(const char* path, CKeilProjectItem* item, const CKivoraCfgCtrl* cfg);

  private:
    class Archive;
    struct Result;

    int Convert(const char* path);
    bool LoadKpfFile(Archive& ar, Result& out);
    bool LoadGroup(Archive& ar, std::uint8_t group, Result& out);
    bool LoadFile(KivItem* entry, std::uint8_t group, Archive& ar);
    int IsCheckSumCorrect(std::int32_t check) const;
    void Apply(const Result& result);

    CKeilProjectItem* m_pProjectItem = nullptr; // not owned
    char m_szOldFolder[256] = {};
    std::string m_strFilePath;                  // the stored path of the record being read
    const CKivoraCfgCtrl* m_pCfgCtrl = nullptr; // not owned
};
