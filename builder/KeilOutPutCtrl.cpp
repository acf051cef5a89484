/*
 * Sets the output options to their defaults and replaces a binary fill text that does not parse.
 */
#include "builder/KeilOutPutCtrl.h"

#include "shared/ValueConverters.h"

void CKeilOutPutCtrl::InitCtrl() {
    HexFile = 1;
    BinFile = 0;
    OutPutName.clear();
    OutPutPath.clear();
    strHexFile.clear();
    strBinFile.clear();
    OutPutBeforExeCheck = 0;
    OutPutAfterExeCheck = 0;
    OutPutBeforExe.clear();
    OutPutAfterExe.clear();
    BinFileFill = "0xFF";
}

void CKeilOutPutCtrl::SetVaild() {
    std::string probe = BinFileFill; // the parser rewrites its argument
    std::uint32_t value = 0;
    // The parsed value is dropped; ProduceKeilOutPutFile parses the text again when it needs the
    // byte.
    if (BinFileFill.empty() || !IsConstantData(probe, value, KIV_RADIX_DEC)) BinFileFill = "0xFF";
}
