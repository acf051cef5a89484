#pragma once
// The output options: which images a build writes, their name and folder,
// the binary fill byte and the commands run before and after a build.
#include <cstdint>
#include <string>

class CKeilOutPutCtrl {
  public:
    CKeilOutPutCtrl() { InitCtrl(); }
    virtual ~CKeilOutPutCtrl() = default;
    CKeilOutPutCtrl(const CKeilOutPutCtrl&) = default;
    CKeilOutPutCtrl& operator=(const CKeilOutPutCtrl&) = default;
    CKeilOutPutCtrl& operator=(const CKeilOutPutCtrl* other) {
        if (other) *this = *other;
        return *this;
    }

    void InitCtrl();
    // An empty or unreadable fill text becomes "0xFF"; a valid one stays as typed.
    void SetVaild();

    std::int32_t HexFile; // always 1: the project file does not store it
    std::int32_t BinFile;
    std::string OutPutName; // empty: the project name
    std::string OutPutPath; // empty: the project's Output folder
    std::string strHexFile; // computed by CKeilProjectItem::GetProjectOutPutHexFile
    std::string strBinFile; // computed by CKeilProjectItem::GetProjectOutPutBinFile
    std::int32_t OutPutBeforExeCheck;
    std::int32_t OutPutAfterExeCheck;
    std::string OutPutBeforExe;
    std::string OutPutAfterExe;
    std::string BinFileFill; // a number literal
};
