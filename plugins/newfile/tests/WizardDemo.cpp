// Shows the new-file wizard on the screen, for looking at it under a real X
// server: wizard-demo [step] [c]. Step 1 opens on the serial sheet.
#include <QApplication>

#include <cstdlib>
#include <cstring>

#include "plugins/newfile/WizardForms.h"

using namespace kiv::scaffold;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int step = argc > 1 ? std::atoi(argv[1]) : 0;
    TFrm_NewFile form(nullptr, 0);
    form.SetFileGroup(argc > 2 && std::strcmp(argv[2], "c") == 0 ? 1 : 0);
    form.FFrame_Step_0->Txt_FileName->setText("Uart");
    form.FFrame_Step_1->Page->setCurrentIndex(kSerial);
    form.FFrame_Step_1->src[kSerial].init->click();
    form.FFrame_Step_1->Cmb_Serial_Model->setCurrentIndex(1);
    for (int k = 0; k < step; ++k)
        form.Cmd_Next->click();
    form.show();
    return app.exec();
}
