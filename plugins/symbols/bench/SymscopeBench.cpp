// The viewers' speed: the variable list of 20,000 symbols loaded and drawn in
// the flat view and switched to the tree, and a code-map page switch. Prints
// each in milliseconds next to its goal; exits 1 when one is over.
#include "plugins/symbols/CodeMapForm.h"
#include "plugins/symbols/VariableListForm.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kiv::symscope;
using Clock = std::chrono::steady_clock;

namespace {

// The steady clock never runs backwards, so a change of the system time cannot distort a
// measurement.
double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Returns the verdict instead of exiting, and main joins the verdicts with &=, so a missed goal
// still lets the later measurements run.
bool Report(const char* what, double ms, double limit) {
    std::printf("%-44s %8.1f ms (goal at most %.0f)\n", what, ms, limit);
    return ms <= limit;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform is chosen as the application is constructed, so the variable has to be set
    // before this. The 0 passed to setenv keeps a value the caller has set.
    QApplication app(argc, argv);

    SymbolLists symbols;
    symbols.modules.resize(40);
    for (int i = 0; i < 20000; ++i) {
        SymVariableRecord r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.szModule, sizeof r.szModule, "MODULE%02d", i % 40);
        // 7919 shares no factor with 20000, so the names are all different but out of order: 0,
        // 7919, 15838, then 23757 - 20000 = 3757.
        std::snprintf(r.szName, sizeof r.szName, "symbol_%05d", (i * 7919) % 20000);
        r.nKind = 1;
        // Spaces 0 to 4 all pass the default filter, so none of the 20,000 symbols is dropped from
        // the measured list.
        r.nSpace = std::uint8_t(i % 5);
        r.nAddress = std::uint16_t(i);
        r.nType = std::uint8_t(i % 12);
        // The first 2,000 become publics; the other 18,000 spread evenly, 450 to each of the 40
        // modules.
        if (i < 2000)
            symbols.publics.push_back(r);
        else
            symbols.modules[std::size_t(i % 40)].push_back(r);
    }
    bool ok = true;
    {
        TFrm_VariableList form;
        // Shown before the clock starts, so creating the window is not part of the time.
        form.show();
        QApplication::processEvents();
        TFrm_VariableList::Source source;
        // Returns a copy, so each measured load includes copying all the records.
        source.load = [&] { return symbols; };
        auto start = Clock::now();
        form.Load(source);
        QApplication::processEvents();
        form.repaint();
        ok &= Report("variable list, 20000 symbols to the flat list", Ms(start), 100);
        start = Clock::now();
        form.SetViewType(2);
        QApplication::processEvents();
        form.repaint();
        ok &= Report("variable list, switch to the tree", Ms(start), 600);
    }
    {
        TFrm_CodeMap form;
        TFrm_CodeMap::Source source;
        source.bankCount = 4;
        for (int b = 0; b < 4; ++b)
            for (int a = 0; a < 0x8000; a += 0x100)
                source.entries.push_back({std::uint8_t(b), std::uint16_t((b ? 0x8000 : 0) + a), 0x80});
        source.range = [](int bank) { return bank == 0 ? BankRange{} : BankRange{0x8000, 0xFFFF}; };
        form.Load(source);
        form.show();
        QApplication::processEvents();
        auto start = Clock::now();
        form.ShowPage(1);
        form.repaint();
        ok &= Report("code map, page switch", Ms(start), 20);
    }
    return ok ? 0 : 1;
}
