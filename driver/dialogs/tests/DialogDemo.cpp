// Shows one of the driver's dialogs on the screen, for looking at it under a
// real X server: dialog-demo settings|breakpoints|fill|goto|map|power.
#include "driver/Tq38Driver.h"
#include "driver/dialogs/AddressDialogs.h"
#include "driver/dialogs/BreakPointDialogs.h"
#include "driver/dialogs/SettingsDialogs.h"
#include "platform/ui/TreeList.h"

#include <QApplication>
#include <QTabWidget>

#include <cstring>
#include <string>

using namespace kiv::driver;

// The first argument picks which dialog to show, settings when there is none, and the chosen
// branch builds that form, fills it with sample values and runs the event loop until its window
// closes. No branch loads anything from an emulator, so the driver object is merely what some
// constructors ask for. An unknown word shows no window and ends with exit code 1.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string which = argc > 1 ? argv[1] : "settings";
    Tq38Driver driver;
    if (which == "settings") {
        TFrm_EmulatorSet form(driver);
        form.TView_CpuList()->AddNode({"0", "AT89C51", "8051", "65536", "64KB/4KB", "64KB/128B/0B"});
        form.TView_CpuList()->AddNode({"1", "AT89S52", "8052", "65536", "64KB/8KB", "64KB/256B/256B"});
        // The second argument is the page index here, and for fill it is the input model.
        form.MainPage()->setCurrentIndex(argc > 2 ? std::atoi(argv[2]) : 0);
        form.show();
        return app.exec();
    }
    if (which == "breakpoints") {
        TFrm_BPManager form(driver);
        form.TView_BreakPoint()->AddNode({"", "12", "", "", "", "", "", "", "", "main.asm"});
        form.show();
        return app.exec();
    }
    if (which == "fill") {
        TFrm_FillMemory form(nullptr, 0);
        form.Set_MaxAddress(0xFFFF);
        form.Set_FillType(1);
        form.Set_FillValue(1);
        form.Set_SAddress(0x100);
        form.Set_EAddress(0x1FF);
        form.Set_InputModel(argc > 2 ? std::atoi(argv[2]) : 0);
        form.show();
        return app.exec();
    }
    if (which == "goto") {
        // The mere presence of a second argument counts, so even "0" passes true.
        TFrm_GoTo form(nullptr, 0, argc > 2);
        form.Prepare(0, 0, 0, 0xFFFF, 0x1234);
        form.show();
        return app.exec();
    }
    if (which == "map") {
        TFrm_Map form(nullptr, 0);
        form.Prepare(0, 0, 0, 0x8000, 0x9FFF);
        form.show();
        return app.exec();
    }
    return 1;
}
