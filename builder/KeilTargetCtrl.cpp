/*
 * Fills in the default memory layout and checks the model settings against it; the bank fields and
 * range texts are not checked.
 */
#include "builder/KeilTargetCtrl.h"

void CKeilTargetCtrl::InitCtrl() {
    RamSize = 128;
    RamModal = 0;
    ProgramModal = 2;
    Rtos = 0;
    for (std::string* s : {&CodeBase1, &CodeLen1, &CodeBase2, &CodeLen2, &CodeBase3, &CodeLen3, &XdataBase1,
                           &XdataLen1, &XdataBase2, &XdataLen2, &XdataBase3, &XdataLen3})
        s->clear();
    UseBank = 0;
    BankNumbles = 2;
    BankBase = 0;
    BankEnd = 0;
}

// Out-of-range values are reset, not clamped: a RamSize of 300 becomes 128, not 256.
void CKeilTargetCtrl::SetVaild() {
    if (RamSize < 128 || RamSize > 256) RamSize = 128;
    if (RamModal < 0 || RamModal > 2) RamModal = 0;
    if (ProgramModal < 0 || ProgramModal > 2) ProgramModal = 2;
    if (Rtos < 0 || Rtos > 2) Rtos = 0;
}
