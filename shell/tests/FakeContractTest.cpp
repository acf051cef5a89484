// The fakes tests stand in for the program's panes and modules, held to the
// real ones: a fake pane implements no interface of the shell that the
// program's pane of its number lacks, and a fake module exports no entry
// point the module it stands in for lacks (besides the tests' own controls).
// A fake that offers more than the real object hides the very fault a test
// with it should catch.
#include "shell/tests/ShellRig.h"

#include <functional>
#include <set>

#include "platform/testing/TestSupport.h"
#include "platform/ui/Commands.h"
#include "platform/ui/Pane.h"
#include "shell/KivoraApp.h"
#include "shell/tests/fakes/FakePanes.h"

namespace {

// The interfaces through which the shell reaches a pane.
struct PaneInterface {
    const char* name;
    std::function<bool(kiv::ui::Pane*)> implementedBy;
};
const PaneInterface kPaneInterfaces[] = {
    {"IDebuggerPane: the frame reads it again after a stop and when it is shown",
     [](kiv::ui::Pane* p) { return dynamic_cast<IDebuggerPane*>(p) != nullptr; }},
    {"CommandTarget: commands go to it while it has the focus",
     [](kiv::ui::Pane* p) { return dynamic_cast<kiv::ui::CommandTarget*>(p) != nullptr; }},
};

class FakeContract : public ShellRig {};

TEST_F(FakeContract, AFakePaneImplementsNothingTheProgramsPaneOfItsNumberLacks) {
    const std::vector<int> registered = RegisterProgramPaneFactories();
    auto make = [this](const PaneFactory* factory, int n) {
        return std::unique_ptr<kiv::ui::Pane>(factory ? (*factory)(n, frame.get()).pane : nullptr);
    };
    for (int n = 0; n < CMainFrame::kPaneCount; ++n) {
        SCOPED_TRACE("pane " + std::to_string(n));
        const std::unique_ptr<kiv::ui::Pane> fake(MakeFakePane(n, frame.get()).pane);
        const std::unique_ptr<kiv::ui::Pane> real = make(FindPaneFactory(n), n);
        for (const PaneInterface& i : kPaneInterfaces)
            if (i.implementedBy(fake.get())) {
                ASSERT_NE(real, nullptr) << "the fake stands in for a pane the program does not make";
                EXPECT_TRUE(i.implementedBy(real.get()))
                    << "the fake has, the program's pane lacks: " << i.name;
            }
    }
    // The panes that show the target: the frame reads them again after each
    // stop and when they are shown.
    for (int n : {5, 6, 7, 8}) {
        const std::unique_ptr<kiv::ui::Pane> real = make(FindPaneFactory(n), n);
        ASSERT_NE(real, nullptr) << n;
        EXPECT_TRUE(kPaneInterfaces[0].implementedBy(real.get())) << "pane " << n;
    }
    for (int n : registered)
        UnregisterPaneFactory(n);
}

// The C entry points of a module (the linker's and C++'s own names start with "_").
std::set<std::string> EntryPoints(const std::string& path) {
    std::set<std::string> names;
    for (const std::string& name : kiv::test::ModuleExports(path))
        if (name[0] != '_') names.insert(name);
    return names;
}

TEST(FakeModules, AFakeExportsNothingTheModuleItStandsInForLacks) {
    struct Pair {
        std::string fake;
        const char* real;
        // What only the fake exports: the tests' controls, and read exports
        // named by the fake's own descriptors (the host calls whatever a
        // descriptor names).
        std::set<std::string> fakeOnly;
    };
    const std::string shellFakes = KIV_SHELL_FAKE_DIR;
    const Pair pairs[] = {
        {shellFakes + "/FakeDriver1.so",
         "TQ38UX.so",
         {"FakeControl", "FakeVersion", "Read_Fake", "Read_Chunk", "Status_Fake"}},
        {shellFakes + "/FakeHaltlist.so", "Haltlist.so", {}},
        {shellFakes + "/FakeSetupdesk.so", "Setupdesk.so", {}},
#ifdef KIV_FAKE_DUMP_DRIVER
        {KIV_FAKE_DUMP_DRIVER, "TQ38UX.so", {"FakeDriver_State"}},
#endif
#ifdef KIV_FAKE_TARGET
        {KIV_FAKE_TARGET,
         "TQ38UX.so",
         {"FakeTarget_Fail", "FakeTarget_LastCount", "FakeTarget_Memory", "FakeTarget_Reset"}},
#endif
#ifdef KIV_FAKE_SYMPARSE
        {KIV_FAKE_SYMPARSE,
         "Symparse.so",
         {"FakeSymparse_AddEntry", "FakeSymparse_AddVariable", "FakeSymparse_Reset"}},
#endif
#ifdef KIV_FAKE_SCAFFOLD
        {KIV_FAKE_SCAFFOLD, "Scaffold.so", {}},
#endif
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.fake);
        const std::set<std::string> fake = EntryPoints(pair.fake);
        const std::set<std::string> real = EntryPoints(kiv::test::FindBuiltProgram(pair.real));
        ASSERT_FALSE(fake.empty()) << "no exports read";
        ASSERT_FALSE(real.empty()) << "no exports read from " << pair.real;
        for (const std::string& name : fake)
            if (!pair.fakeOnly.count(name)) {
                EXPECT_TRUE(real.count(name)) << pair.real << " lacks " << name;
            }
        for (const std::string& name : pair.fakeOnly)
            EXPECT_TRUE(fake.count(name)) << "the fake no longer exports " << name;
    }
}

} // namespace
