// The symbol viewers' entry points: AAA the variable list, BBB the code map,
// CCC the program structure. Each shows its form modally for the one call,
// owned by the host's main window and centred on the screen, and answers 1
// whatever happens.
#include "abi/DebugToolExports.h"
#include "abi/Messages.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/WidgetWindow.h"
#include "plugins/symbols/CodeMapForm.h"
#include "plugins/symbols/ProgramInfoForm.h"
#include "plugins/symbols/SymparseLink.h"
#include "plugins/symbols/VariableListForm.h"

#include <QApplication>

#define KIV_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kiv::symscope;

namespace {

HWND MainWindow(GLOBALDATA* block) {
    return block->pSystemState ? block->pSystemState->hMainWnd : 0;
}

int HexDisplay(GLOBALDATA* block) {
    return block->pGeneralOption ? block->pGeneralOption->HexDisplay : 0;
}

// Runs the viewer: nothing without a block or a widget application.
template <class Body> int RunViewer(GLOBALDATA* block, Body body) {
    try {
        if (!block || !qobject_cast<QApplication*>(QCoreApplication::instance())) return 1;
        kiv::ui::InstallFontSubstitutes();
        body(kiv::ui::WidgetFromHandle(MainWindow(block)));
    } catch (...) {
    }
    return 1;
}

template <class F> void ShowCentred(F& form) {
    form.adjustSize(); // centre the size the form will show at, not the one before its layout ran
    form.CentreOn(nullptr);
    form.ShowModal();
}

} // namespace

KIV_EXPORT int AAA(GLOBALDATA* block) {
    return RunViewer(block, [block](QWidget* owner) {
        SymparseLink reader(block);
        TFrm_VariableList form(owner);
        TFrm_VariableList::Source source;
        source.load = [&reader] { return reader.ReadSymbols(); };
        source.hexDisplay = HexDisplay(block);
        const HWND main = MainWindow(block);
        source.addWatch = [main](const std::string& name) {
            std::string text = name; // a terminated copy for the host
            SendMessage(main, UM_ADD_WATCH_EXPRESSION, reinterpret_cast<WPARAM>(text.c_str()), 0);
        };
        form.Load(std::move(source));
        ShowCentred(form);
    });
}

KIV_EXPORT int BBB(GLOBALDATA* block) {
    return RunViewer(block, [block](QWidget* owner) {
        SymparseLink reader(block);
        TFrm_CodeMap form(owner);
        TFrm_CodeMap::Source source;
        source.bankCount = reader.BankCount();
        source.entries = reader.CodeEntries();
        source.range = [&reader](int bank) { return reader.Range(bank); };
        form.Load(source);
        ShowCentred(form);
    });
}

KIV_EXPORT int CCC(GLOBALDATA* block) {
    return RunViewer(block, [block](QWidget* owner) {
        SymparseLink reader(block);
        TFrm_ProgramInfo form(owner);
        form.Load(reader.ReadProgram(), HexDisplay(block));
        ShowCentred(form);
    });
}
