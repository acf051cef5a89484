// The breakpoint library as the host uses it: Haltlist.so loaded by name from
// the program folder, the maps in a buffer the test allocates.
#include "abi/DebugToolExports.h"
#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/Paths.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/core/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Bytes in one map: 8192 * 8 = 65536 bits, one for each address from 0 to FFFFH. The maps lie one
// after another, so map 2 starts at byte 8192 and map 3 at 16384. Address 9 is byte 9 / 8 = 1, bit
// 9 % 8 = 1, which is the value 0x02.
constexpr std::size_t kMap = 8192;

// Plays the host program for one test: it owns the shared data, the window that answers the
// library's messages, and the loaded library. It contains a QWidget, so a QApplication must exist
// before a Host is made.
struct Host {
    GLOBALDATA g{};
    QWidget main;
    kiv::ui::MessageWindow window;
    // Read when the message arrives, not when the window is registered, so a test can set it after
    // construction but must do so before it opens the manager.
    std::string sysPath;
    kiv::ModuleHandle module = 0;
    // These stay null when an export is not found; the first test asserts all four before it calls
    // them.
    PFN_GetBreakPointSize size = nullptr;
    PFN_SetBreakPointState set = nullptr;
    PFN_GetBreakPointState get = nullptr;
    PFN_BreakPointManager manager = nullptr;

    Host() {
        kiv::AllocateSharedBuffers(g);
        const char* bin = std::getenv("KIV_BIN_DIR");
        // The copy has to be in the program folder before LoadModule is called, since that gets
        // only the library's name. KIV_BIN_DIR must be set, because a path cannot be made from a
        // null pointer.
        fs::copy_file(fs::path(bin) / "Haltlist.so", fs::path(kiv::ProgramDir()) / "Haltlist.so",
                      fs::copy_options::overwrite_existing);
        module = kiv::LoadModule(kHaltlistLibraryName);
        size = kiv::FindExportAs<PFN_GetBreakPointSize>(module, "GetBreakPointSize");
        set = kiv::FindExportAs<PFN_SetBreakPointState>(module, "SetBreakPointState");
        get = kiv::FindExportAs<PFN_GetBreakPointState>(module, "GetBreakPointState");
        manager = kiv::FindExportAs<PFN_BreakPointManager>(module, "BreakPointManager");
        g.pBreakPointBuffer->nBufferSize = 24640;
        // Zeroed memory means that no breakpoint is set at the start.
        g.pBreakPointBuffer->pBreakPointMap = static_cast<std::uint8_t*>(std::calloc(1, 24640));
        // Switches the exports on by default; a test that wants them off calls SetFlag(0) itself.
        SetFlag(1);
        // The handler keeps the address of this Host, so the object must stay where it was built
        // for as long as the window is registered.
        window.Register(
            [this](UINT m, WPARAM w, LPARAM) -> LRESULT {
                if (m == UM_GET_PROJECT_SYS_PATH && w)
                    std::strncpy(reinterpret_cast<char*>(w), sysPath.c_str(), 255);
                return 0;
            },
            &main);
    }
    ~Host() {
        // Unregistering comes first, so no message can reach the handler while the data behind it
        // is being released. The library is unloaded last, after which the four function pointers
        // must not be called.
        window.Unregister();
        kiv::FreeSharedBuffers(g);
        kiv::FreeModule(module);
    }
    // Copies the bytes instead of assigning through a cast pointer, so the alignment and type of
    // szReserved do not matter.
    void SetFlag(std::int32_t flag) { std::memcpy(g.pCompileInfo->szReserved, &flag, sizeof flag); }
    std::uint8_t* maps() { return g.pBreakPointBuffer->pBreakPointMap; }
    // Clears the whole buffer, including the 64 bytes behind the three maps (24640 - 3 * 8192).
    void Clear() { std::memset(maps(), 0, 24640); }
};

QTreeWidget* List(QDialog* d) {
    // Searches the dialog and its nested children by object name; the result is null when there is
    // no such list.
    return d->findChild<QTreeWidget*>("TView_BreakPointList");
}
void Click(QWidget* d, const char* name) {
    auto* b = d->findChild<QPushButton*>(name);
    // A failed assertion leaves only Click, not the test that called it, so the steps after the
    // call still run.
    ASSERT_TRUE(b) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Runs the manager with steps done on it from inside its modal loop.
int RunManager(Host& host, std::function<void(QDialog*)> steps) {
    // Ties the timer to this call: if the manager returns before the timer fires, destroying scope
    // cancels it, and the lambda cannot run with references to locals that are gone.
    QObject scope;
    // The manager blocks in its own event loop, so the steps are queued beforehand and run once
    // that loop is turning.
    QTimer::singleShot(0, &scope, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        steps(d);
        // Steps that closed the dialog themselves are left alone, so the manager's return value
        // still tells how it was closed.
        if (d->isVisible()) Click(d, "Cmd_Close");
    });
    return host.manager(host.window.hwnd(), &host.g);
}

} // namespace

TEST(Haltlist, MapsThroughTheExports) {
    Host host;
    ASSERT_TRUE(host.size && host.set && host.get && host.manager);
    // The size does not depend on the global data, so a host can ask for it before it has any.
    EXPECT_EQ(host.size(nullptr), 24640);
    EXPECT_EQ(host.size(&host.g), 24640);

    struct Case {
        const char* what;
        std::function<void(Host&)> setup;
        int address, mode, result;
        std::size_t byte;      // offset in the buffer of the changed byte
        std::uint8_t value;    // its value afterwards (every other byte stays 0)
        std::size_t byte2 = 0; // a second changed byte (0: none)
        std::uint8_t value2 = 0;
    };
    auto none = [](Host&) {};
    // The expected bytes follow from the address: 15 is byte 1, bit 7 (0x80), and FFFFH is byte
    // 8191, bit 7. Mode 0 changes maps 1 and 2, mode 1 only map 2, and mode 2 reports success
    // without changing a bit. Rows ending in 0, 0 expect the whole buffer to stay zero.
    const Case cases[] = {
        {"mode 0 on 9 sets maps 1 and 2", none, 9, 0, 1, 1, 0x02, kMap + 1, 0x02},
        {"mode 1 on 15 sets map 2 only", none, 15, 1, 1, kMap + 1, 0x80},
        {"mode 0 on FFFFH", none, 0xFFFF, 0, 1, 8191, 0x80, kMap + 8191, 0x80},
        {"another mode changes nothing", none, 9, 2, 1, 0, 0},
        {"address -1", none, -1, 0, 0, 0, 0},
        {"address 10000H", none, 0x10000, 0, 0, 0, 0},
        {"flag 0", [](Host& h) { h.SetFlag(0); }, 9, 0, 0, 0, 0},
        {"flag 2", [](Host& h) { h.SetFlag(2); }, 9, 0, 0, 0, 0},
        {"short buffer", [](Host& h) { h.g.pBreakPointBuffer->nBufferSize = 24639; }, 9, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The flag and the size are restored before setup runs, because an earlier case may have
        // changed them and setup must have the last word.
        host.Clear();
        host.SetFlag(1);
        host.g.pBreakPointBuffer->nBufferSize = 24640;
        c.setup(host);
        EXPECT_EQ(host.set(0, &host.g, 0, c.address, c.mode), c.result) << c.what;
        // The whole buffer is compared, so a bit set in the wrong map or behind the maps is
        // noticed too. The loop stops at the first wrong byte to give one message per case.
        for (std::size_t i = 0; i < 24640; ++i) {
            std::uint8_t want = i == c.byte ? c.value : (c.byte2 && i == c.byte2) ? c.value2 : 0;
            if (host.maps()[i] != want) {
                ADD_FAILURE() << c.what << ": byte " << i << " is " << int(host.maps()[i]);
                break;
            }
        }
        // A second call inverts again.
        if (c.result) {
            // The call toggles the bit and does not set it, so a caller that wants a breakpoint on
            // must not ask twice.
            host.set(0, &host.g, 0, c.address, c.mode);
            EXPECT_EQ(host.maps()[c.byte], 0) << c.what;
        }
    }

    // Reading: map 3 first, then 1, then 2.
    host.Clear();
    host.SetFlag(1);
    // The last case left the size one byte short, which would make the calls below fail.
    host.g.pBreakPointBuffer->nBufferSize = 24640;
    host.set(0, &host.g, 0, 9, 0);
    host.set(0, &host.g, 0, 15, 1);
    // Address 9 is now in maps 1 and 2 and gives 1, so map 1 wins over map 2; 15 is only in map 2
    // and gives 2; 16 is in none and gives 0.
    EXPECT_EQ(host.get(&host.g, 0, 9), 1);
    EXPECT_EQ(host.get(&host.g, 0, 15), 2);
    EXPECT_EQ(host.get(&host.g, 0, 16), 0);
    // Written straight into map 3, since none of the modes tried above reaches it. Byte 2 * 8192 +
    // 1 with value 0x02 is address 9 again, which now reads as 3.
    host.maps()[2 * kMap + 1] = 0x02;
    EXPECT_EQ(host.get(&host.g, 0, 9), 3);
    EXPECT_EQ(host.get(&host.g, 0, -1), 0);
    EXPECT_EQ(host.get(&host.g, 0, 0x10000), 0);
    host.SetFlag(0);
    // The bits are still in the maps; the flag alone makes the answer 0.
    EXPECT_EQ(host.get(&host.g, 0, 9), 0);

    // A missing buffer, map or block touches nothing.
    host.SetFlag(1);
    // Each pointer is put aside and restored after its check, so that the next check fails for its
    // own reason only and the destructor finds the shared data complete.
    std::uint8_t* map = host.g.pBreakPointBuffer->pBreakPointMap;
    host.g.pBreakPointBuffer->pBreakPointMap = nullptr;
    EXPECT_EQ(host.set(0, &host.g, 0, 9, 0), 0);
    EXPECT_EQ(host.get(&host.g, 0, 9), 0);
    host.g.pBreakPointBuffer->pBreakPointMap = map;
    _BreakPointBuffer* buffer = host.g.pBreakPointBuffer;
    host.g.pBreakPointBuffer = nullptr;
    EXPECT_EQ(host.set(0, &host.g, 0, 9, 0), 0);
    host.g.pBreakPointBuffer = buffer;
    _CompileInfo* info = host.g.pCompileInfo;
    host.g.pCompileInfo = nullptr;
    EXPECT_EQ(host.set(0, &host.g, 0, 9, 0), 0);
    host.g.pCompileInfo = info;
    EXPECT_EQ(host.set(0, nullptr, 0, 9, 0), 0);
    EXPECT_EQ(host.get(nullptr, 0, 9), 0);
}

TEST(Haltlist, ManagerSetsListedAddressesOnceAndListsThem) {
    Host host;
    const std::string project = kiv::JoinPath(kiv::HomeDir(), "blink");
    host.sysPath = project + "/sys";
    fs::create_directories(host.sysPath);
    kiv::WriteFileAtomic(host.sysPath + "/blink.bpf", "[main.a51]\r\n"
                                                      "LINE 12=TRUE,0,0X1A3,0001B,\"  mov a, #1 ; a, b\"\r\n"
                                                      "LINE 14=TRUE,1,0X1A3,0101B,\"again\"\r\n"
                                                      "LINE 20=FALSE,0,0X30,0001B,\"off\"\r\n"
                                                      "LINE 21=TRUE,0,zz,0001B,\"skipped\"\r\n"
                                                      "[src\\util.a51]\r\n"
                                                      "LINE 3=TRUE,0,0X20,0001B\r\n");
    host.Clear();
    // The second opening checks that addresses already set are not inverted back to off.
    for (int opening = 0; opening < 2; ++opening) {
        EXPECT_EQ(RunManager(host,
                             [&](QDialog* d) {
                                 QTreeWidget* list = List(d);
                                 ASSERT_TRUE(list);
                                 EXPECT_TRUE(list->isVisible());
                                 ASSERT_EQ(list->topLevelItemCount(), 4);
                                 QTreeWidgetItem* first = list->topLevelItem(0);
                                 EXPECT_EQ(first->text(0), "1");
                                 // The file's 0X1A3 is shown as four hex digits without the
                                 // prefix.
                                 EXPECT_EQ(first->text(2), "01A3");
                                 EXPECT_EQ(first->text(4), "main.a51");
                                 EXPECT_EQ(first->text(3), "12");
                                 // The quoted text keeps its leading spaces, its semicolon and its
                                 // comma; the comma must not be taken for a field separator.
                                 EXPECT_EQ(first->text(5), "  mov a, #1 ; a, b");
                                 EXPECT_EQ(list->topLevelItem(1)->text(0), "1");
                                 // A disabled entry has no known address.
                                 EXPECT_EQ(list->topLevelItem(2)->text(0), "0");
                                 EXPECT_EQ(list->topLevelItem(2)->text(2), "");
                                 EXPECT_EQ(list->topLevelItem(3)->text(4), "util.a51");
                             }),
                  1)
            << opening;
        EXPECT_EQ(host.get(&host.g, 0, 0x1A3), 1) << opening;
        EXPECT_EQ(host.get(&host.g, 0, 0x20), 1) << opening;
        EXPECT_EQ(host.get(&host.g, 0, 0x30), 0) << opening;
    }

    // The state button follows the focused row; Remove All empties the list.
    RunManager(host, [&](QDialog* d) {
        // Kept for a person to look at.
        const fs::path folder =
            fs::path(std::getenv("KIV_BIN_DIR")).parent_path() / "tests/artifacts/haltlist";
        fs::create_directories(folder);
        EXPECT_TRUE(d->grab().save(QString::fromStdString((folder / "breakpoint-manager.png").string())));
        auto* state = d->findChild<QPushButton*>("Cmd_State");
        EXPECT_TRUE(state->isEnabled());
        // Row 2 is the entry that is off, so the button must now offer to switch it on. The
        // expected bytes are UTF-8, as toStdString gives them.
        List(d)->setCurrentItem(List(d)->topLevelItem(2));
        EXPECT_EQ(state->text().toStdString(),
                  "\xe5\x85\x81\xe8\xae\xb8\xe6\x96\xad\xe7\x82\xb9"); // 允许断点
        Click(d, "Cmd_State");
        EXPECT_EQ(List(d)->topLevelItem(2)->text(0), "1");
        EXPECT_EQ(state->text().toStdString(),
                  "\xe7\xa6\x81\xe6\xad\xa2\xe6\x96\xad\xe7\x82\xb9"); // 禁止断点
        Click(d, "Cmd_Remove");
        // Removing takes out only the focused row.
        EXPECT_EQ(List(d)->topLevelItemCount(), 3);
        Click(d, "Cmd_RemoveAll");
        EXPECT_EQ(List(d)->topLevelItemCount(), 0);
        EXPECT_FALSE(state->isEnabled());
    });
    // The list changes nothing in the maps.
    EXPECT_EQ(host.get(&host.g, 0, 0x1A3), 1);

    // Closed other than by Close: 2. Not enabled: the frame stays hidden.
    host.SetFlag(0);
    EXPECT_EQ(RunManager(host,
                         [&](QDialog* d) {
                             EXPECT_FALSE(List(d)->isVisible());
                             // Hides the dialog before RunManager looks at it, so Cmd_Close is not
                             // clicked and the result is 2.
                             d->close();
                         }),
              2);
}

TEST(Haltlist, AddFormTakesHexDigitsAndRepeatsUntilCancelled) {
    kiv::ScriptedInteraction script;
    // While this object lives, the form's message goes to script, where the test reads it, instead
    // of opening a box that would wait for a person.
    kiv::ScopedInteraction scoped(script);
    Host host;
    host.Clear();
    host.g.pBreakPointBuffer->hBreakPointModule = 7;
    // The text found in the address field each time an add form comes up.
    std::vector<std::string> seen;
    RunManager(host, [&](QDialog* manager) {
        int round = 0;
        // Runs once per add form and finds the form as the active modal widget. It is captured by
        // reference and queues itself, so it must outlive the click on Cmd_Add, which returns only
        // after the last form is gone.
        std::function<void()> step = [&] {
            auto* add = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!add || add == manager) return;
            auto* field = add->findChild<QLineEdit*>("Txt_Address");
            seen.push_back(field->text().toStdString());
            if (round == 0) {
                EXPECT_EQ(field->maxLength(), 4);
                // Only hex digits get through: x, g, the minus and the space are dropped, which
                // leaves 1A3.
                QTest::keyClicks(field, "1xg-A3 ");
                EXPECT_EQ(field->text(), "1A3");
                auto* advance = add->findChild<QPushButton*>("Cmd_Advance");
                EXPECT_TRUE(advance->isVisibleTo(add));
                Click(add, "Cmd_Advance");
                EXPECT_EQ(add->height(), 380);
                Click(add, "Cmd_Advance");
                EXPECT_EQ(add->height(), 160);
                ++round;
                // Queued before the click because accepting this form brings up the next one, and
                // the step has to be waiting for it.
                QTimer::singleShot(0, step);
                Click(add, "Cmd_Ok");
            } else if (round == 1) {
                // An empty field is refused with the reason.
                Click(add, "Cmd_Ok");
                EXPECT_TRUE(add->isVisible());
                ASSERT_EQ(script.requests().size(), 1u);
                // The same GBK bytes as kNoAddress; the request carries the text unconverted.
                EXPECT_EQ(script.requests()[0].text,
                          "\xc7\xeb\xca\xe4\xc8\xeb\xb6\xcf\xb5\xe3\xb5\xc4\xb5\xd8\xd6\xb7");
                EXPECT_EQ(add->focusWidget(), add->findChild<QLineEdit*>("Txt_Address"));
                ++round;
                Click(add, "Cmd_Cancel");
            }
        };
        QTimer::singleShot(0, step);
        Click(manager, "Cmd_Add");
    });
    // Two forms came up, and the second did not keep the 1A3 typed into the first.
    EXPECT_EQ(seen, (std::vector<std::string>{"", ""}));
    // A breakpoint added by hand reads as 2: it is in map 2 but not in map 1, unlike those from
    // the file, which read as 1.
    EXPECT_EQ(host.get(&host.g, 0, 0x1A3), 2);
}

// The manager with its list and the add form, short and advanced, at their
// own size: each control whole, none over another.
TEST(Haltlist, EveryDialogShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    Host host;
    host.sysPath = kiv::JoinPath(kiv::HomeDir(), "sweep/sys");
    fs::create_directories(host.sysPath);
    kiv::WriteFileAtomic(host.sysPath + "/sweep.bpf",
                         "[main.a51]\r\nLINE 12=TRUE,0,0X1A3,0001B,\"  mov a, #1 ; a, b\"\r\n");
    host.Clear();
    std::string report;
    RunManager(host, [&](QDialog* manager) {
        report += kiv::test::CheckPage(manager, "haltlist", "breakpoint-manager");
        // Queued before Cmd_Add is clicked, since that click does not return until the add form is
        // closed.
        QTimer::singleShot(0, [&] {
            auto* add = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!add || add == manager) return;
            report += kiv::test::CheckPage(add, "haltlist", "add-breakpoint");
            Click(add, "Cmd_Advance");
            report += kiv::test::CheckPage(add, "haltlist", "add-breakpoint-advanced");
            Click(add, "Cmd_Cancel");
        });
        Click(manager, "Cmd_Add");
    });
    // Each check adds its findings to the report, so a failure shows the problems of all three
    // pages at once.
    EXPECT_EQ(report, "");
}
