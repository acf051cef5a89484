#pragma once
// The linker's placement controls. Every text goes to the linker as typed.
#include <cstdint>
#include <string>

class CKeilLinkCtrl {
  public:
    CKeilLinkCtrl() { InitCtrl(); }
    virtual ~CKeilLinkCtrl() = default;
    CKeilLinkCtrl(const CKeilLinkCtrl&) = default;
    CKeilLinkCtrl& operator=(const CKeilLinkCtrl&) = default;
    CKeilLinkCtrl& operator=(const CKeilLinkCtrl* other) {
        if (other) *this = *other;
        return *this;
    }

    void InitCtrl();
    void SetVaild() {}

    std::string Pdata;
    std::string Precede;
    std::string Bit;
    std::string BitBase;
    std::string Data;
    std::string DataBase;
    std::string Idata;
    std::string IdataBase;
    std::string Stack;
    std::string Xdata;
    std::string XdataRange;
    std::string Code;
    std::string CodeRange;
    std::int32_t UseTargetLayout; // take the memory ranges from the target settings
    std::string Misc;
};
