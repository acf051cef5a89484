// Bytes typed into target memory as a person types them: hex digits in
// upper and lower case, with Shift held for a capital, with Shift pressed and
// released as keys of their own, with Caps Lock on, in the docked memory pane
// and in the memory document window, in each byte space. What the emulator
// then holds, read back through the driver, is what was typed. A lone Shift
// press used to end the byte being typed: "5" then Shift+"a" wrote A0H over
// 50H instead of 5AH.
#include "shell/tests/road/RoadFixture.h"

#include <QMdiSubWindow>

namespace {

using kiv::memview::CCustomDumpCtrl;

constexpr Qt::KeyboardModifiers kPlainKey = Qt::NoModifier, kShiftHeld = Qt::ShiftModifier;

// One key event as the toolkit delivers it to the focused widget.
struct KeyStep {
    QEvent::Type type;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* text;
};

// A key pressed and released; Shift or Ctrl held around it come as keys of
// their own first (as the toolkit sends them for a held modifier).
std::vector<KeyStep> Click(Qt::Key key, Qt::KeyboardModifiers mods, const char* text) {
    std::vector<KeyStep> steps;
    if (mods & kShiftHeld) steps.push_back({QEvent::KeyPress, Qt::Key_Shift, kShiftHeld, ""});
    steps.push_back({QEvent::KeyPress, key, mods, text});
    steps.push_back({QEvent::KeyRelease, key, mods, text});
    if (mods & kShiftHeld) steps.push_back({QEvent::KeyRelease, Qt::Key_Shift, kPlainKey, ""});
    return steps;
}
std::vector<KeyStep> Alone(Qt::Key key) {
    return {{QEvent::KeyPress, key, kPlainKey, ""}, {QEvent::KeyRelease, key, kPlainKey, ""}};
}
std::vector<KeyStep> operator+(std::vector<KeyStep> a, const std::vector<KeyStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Typed {
    const char* name;
    std::vector<KeyStep> keys;
    std::uint8_t at30, at31; // what the target holds after, from 00H 00H
};

std::vector<Typed> TypedRows() {
    const auto digit = [](Qt::Key key, const char* text) { return Click(key, kPlainKey, text); };
    const auto upper = [](Qt::Key key, const char* text) { return Click(key, kShiftHeld, text); };
    // Shift pressed, the letter typed slowly while it is held, Shift released.
    const auto slowUpper = [](Qt::Key key, const char* text) {
        return std::vector<KeyStep>{{QEvent::KeyPress, Qt::Key_Shift, kShiftHeld, ""},
                                    {QEvent::KeyPress, key, kShiftHeld, text},
                                    {QEvent::KeyRelease, key, kShiftHeld, text},
                                    {QEvent::KeyRelease, Qt::Key_Shift, kPlainKey, ""}};
    };
    // Caps Lock on: capitals come without the Shift modifier.
    const auto capsLock = Alone(Qt::Key_CapsLock);
    return {
        {"5 a (lower case)", digit(Qt::Key_5, "5") + digit(Qt::Key_A, "a"), 0x5A, 0x00},
        {"5 Shift+A", digit(Qt::Key_5, "5") + upper(Qt::Key_A, "A"), 0x5A, 0x00},
        {"5, then Shift down, A, Shift up as slow separate keys",
         digit(Qt::Key_5, "5") + slowUpper(Qt::Key_A, "A"), 0x5A, 0x00},
        {"Shift+A Shift+B", upper(Qt::Key_A, "A") + upper(Qt::Key_B, "B"), 0xAB, 0x00},
        {"Caps Lock, 5 A", capsLock + digit(Qt::Key_5, "5") + digit(Qt::Key_A, "A"), 0x5A, 0x00},
        {"C, a lone Shift, d", upper(Qt::Key_C, "C") + Alone(Qt::Key_Shift) + digit(Qt::Key_D, "d"), 0xCD,
         0x00},
        {"1, a lone Ctrl, 2", digit(Qt::Key_1, "1") + Alone(Qt::Key_Control) + digit(Qt::Key_2, "2"), 0x12,
         0x00},
        {"two bytes: 5 Shift+A 3 c, the caret moving on",
         digit(Qt::Key_5, "5") + upper(Qt::Key_A, "A") + digit(Qt::Key_3, "3") + digit(Qt::Key_C, "c"), 0x5A,
         0x3C},
        // The capital ends the selection as a plain key does; the caret
        // goes back to the selected byte's first digit.
        {"Shift+Right selecting 30H, then Shift+A b over it",
         Click(Qt::Key_Right, kShiftHeld, "") + upper(Qt::Key_A, "A") + digit(Qt::Key_B, "b"), 0xAB, 0x00},
        {"Shift+E f, then Caps Lock and F 0",
         upper(Qt::Key_E, "E") + digit(Qt::Key_F, "f") + capsLock + digit(Qt::Key_F, "F") +
             digit(Qt::Key_0, "0"),
         0xEF, 0xF0},
    };
}

class RoadMemoryTyping : public road::Road {
  protected:
    // The target's bytes at address in space, read through the driver.
    std::vector<std::uint8_t> Target(const std::string& space, std::uint32_t address, std::uint32_t count) {
        std::vector<std::uint8_t> data(count), valid(count);
        _DriverCallBlock read{count, address, 0, data.data(), valid.data()};
        EXPECT_EQ(app.Host().CallDriverExport(("Read_" + space).c_str(), &read), 1) << "Read_" << space;
        return data;
    }
    void SetTarget(const std::string& space, std::uint32_t address, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> valid(bytes.size(), 1);
        _DriverCallBlock write{std::uint32_t(bytes.size()), address, 0, bytes.data(), valid.data()};
        ASSERT_EQ(app.Host().CallDriverExport(("Write_" + space).c_str(), &write), 1) << "Write_" << space;
    }
    // The steps sent to the widget that has the focus, each delivered and
    // its events processed before the next, as slow typing comes.
    void Send(const std::vector<KeyStep>& steps) {
        for (const KeyStep& step : steps) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << "no widget has the focus";
            QKeyEvent event(step.type, step.key, step.mods, QString::fromLatin1(step.text));
            QCoreApplication::sendEvent(focus, &event);
            QCoreApplication::processEvents();
        }
    }
    // Each row typed at 30H of the control's space, from 00H 00H, and the
    // target's bytes compared.
    void TypeRows(CCustomDumpCtrl* ctrl, const std::string& space) {
        for (const Typed& row : TypedRows()) {
            SCOPED_TRACE(row.name);
            ASSERT_NO_FATAL_FAILURE(SetTarget(space, 0x30, {0x00, 0x00}));
            ctrl->Refresh(true);
            ctrl->GoToAddress(0x30);
            ctrl->setFocus(Qt::OtherFocusReason);
            QCoreApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), ctrl);
            ASSERT_EQ(ctrl->CaretAddress(), 0x30);
            ASSERT_NO_FATAL_FAILURE(Send(row.keys));
            const auto bytes = Target(space, 0x30, 2);
            EXPECT_EQ(road::Hex2(bytes[0]), road::Hex2(row.at30)) << space << ":0030";
            EXPECT_EQ(road::Hex2(bytes[1]), road::Hex2(row.at31)) << space << ":0031";
            // The control typed into shows what it wrote.
            std::uint8_t shown[2] = {};
            EXPECT_TRUE(ctrl->Model().GetByte(0x30, shown[0]) && ctrl->Model().GetByte(0x31, shown[1]));
            EXPECT_EQ(road::Hex2(shown[0]) + " " + road::Hex2(shown[1]),
                      road::Hex2(row.at30) + " " + road::Hex2(row.at31))
                << space << ":0030 as shown";
        }
    }
};

const char* const kByteSpaces[] = {"IData", "Data", "XData", "Code"};

TEST_F(RoadMemoryTyping, HexBytesTypedWithShiftOrCapsLockReachTheTargetAsTyped) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The docked memory pane, its space chosen in its area list.
    Command(road::commands::kShowMemory);
    auto* pane = dynamic_cast<kiv::memview::CDockBarDump*>(frame->PaneAt(DOCKBAR_DUMP));
    ASSERT_NE(pane, nullptr);
    for (const char* space : kByteSpaces) {
        SCOPED_TRACE(std::string("the memory pane in ") + space);
        ASSERT_TRUE(ChooseMemorySpace(space));
        ASSERT_NO_FATAL_FAILURE(TypeRows(pane->Control(), space));
    }
    // The memory document window of each space, from the View menu.
    for (int i = 0; i < int(std::size(kByteSpaces)); ++i) {
        const std::string space = kByteSpaces[i];
        SCOPED_TRACE("the memory window of " + space);
        const _DebugWindowTable* table = app.Host().Block()->pDebugWindowTable;
        ASSERT_NE(table, nullptr);
        int item = -1;
        for (int k = 0; k < table->nMemoryItems; ++k)
            if (kiv::FieldText(table->pMemoryItems[k].szName) == space) item = k;
        ASSERT_GE(item, 0) << "the driver names no " << space << " space";
        Command(road::commands::kFirstMemoryWindow + UINT(item));
        CCustomDumpCtrl* window = ActiveDumpControl();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->State().memory.szName, space);
        ASSERT_NO_FATAL_FAILURE(TypeRows(window, space));
    }
    Shot("memory-typed-with-shift");
}

} // namespace
