/*
 * Resets the placement controls: empties every text and takes memory ranges from the target.
 */
#include "builder/KeilLinkCtrl.h"

void CKeilLinkCtrl::InitCtrl() {
    for (std::string* s : {&Pdata, &Precede, &Bit, &BitBase, &Data, &DataBase, &Idata, &IdataBase, &Stack,
                           &Xdata, &XdataRange, &Code, &CodeRange, &Misc})
        s->clear();
    UseTargetLayout = 1;
}
