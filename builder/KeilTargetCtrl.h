#pragma once
// The target memory layout of a project: on-chip RAM, memory and code
// models, the real-time kernel, three external code and three external data
// ranges, and code banking. The linker's memory-range and BANK controls are
// built from it.
#include <cstdint>
#include <string>

class CKeilTargetCtrl {
  public:
    CKeilTargetCtrl() { InitCtrl(); }
    virtual ~CKeilTargetCtrl() = default;
    CKeilTargetCtrl(const CKeilTargetCtrl&) = default;
    CKeilTargetCtrl& operator=(const CKeilTargetCtrl&) = default;
    CKeilTargetCtrl& operator=(const CKeilTargetCtrl* other) {
        if (other) *this = *other;
        return *this;
    }

    void InitCtrl();
    // Values outside their range go back to the default.
    void SetVaild();

    std::int32_t RamSize;      // 128..256
    std::int32_t RamModal;     // 0 small, 1 compact, 2 large
    std::int32_t ProgramModal; // 0 small, 1 compact, 2 large
    std::int32_t Rtos;         // 0 none, 1 tiny kernel, 2 full kernel
    std::string CodeBase1, CodeLen1;
    std::string CodeBase2, CodeLen2;
    std::string CodeBase3, CodeLen3;
    std::string XdataBase1, XdataLen1;
    std::string XdataBase2, XdataLen2;
    std::string XdataBase3, XdataLen3;
    std::int32_t UseBank;
    std::int32_t BankNumbles;
    std::int32_t BankBase;
    std::int32_t BankEnd;
};
