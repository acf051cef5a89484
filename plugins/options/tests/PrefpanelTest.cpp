// The options plug-in: its exports loaded by name against a fake host, and
// its frames driven directly.
#include "plugins/options/OptionsForm.h"
#include "plugins/options/tests/PrefpanelHost.h"
#include "plugins/options/tests/SfrDevice.h"

#include "abi/EnvironmentExports.h"
#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Editors.h"
#include "platform/ui/QtText.h"
#include "platform/core/ScriptedInteraction.h"
#include "platform/ui/TreeList.h"
#include "plugin-common/GlobalAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace kiv::options {
namespace {

namespace fs = std::filesystem;
using test::PrefpanelHost;
using Export = PrefpanelHost::Export;

// Searches everything below parent by type and object name. gtest's ASSERT cannot be used in a
// function that returns a value, so a wrong name is recorded as a failure and null is returned;
// callers dereference the result at once.
template <class T> T* Child(QObject* parent, const char* name) {
    T* c = parent->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Published properties of a frame in the plug-in's own copy of the classes.
void SetProperty(QObject* frame, const char* property, const QVariant& value) {
    // The call goes by method name through the meta-object, because the loaded library brings
    // classes of its own. It returns false when no invokable SetValue takes exactly a QString and
    // a QVariant, which ends this helper but not the calling test.
    ASSERT_TRUE(
        QMetaObject::invokeMethod(frame, "SetValue", Q_ARG(QString, property), Q_ARG(QVariant, value)));
}
QVariant Property(QObject* frame, const char* property) {
    QVariant v;
    EXPECT_TRUE(
        QMetaObject::invokeMethod(frame, "Value", Q_RETURN_ARG(QVariant, v), Q_ARG(QString, property)));
    return v;
}

// Copies the four bytes instead of casting the address, so neither alignment nor aliasing matters.
// The offset counts bytes, as offsetof gives it.
std::int32_t FieldAt(const void* buffer, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(buffer) + offset, sizeof v);
    return v;
}

fs::path Artifacts() {
    // A BinDir of /build/bin gives /build/tests/artifacts/prefpanel. With a trailing slash on
    // BinDir, parent_path would strip just the slash and the folder would land inside bin.
    fs::path folder = fs::path(kiv::test::BinDir()).parent_path() / "tests/artifacts/prefpanel";
    fs::create_directories(folder);
    return folder;
}

// Every Chinese character of the window's texts has a glyph in its font.
void ExpectChineseDrawable(QWidget* w) {
    // Gathers the window title, button captions and tab captions; labels are not looked at. The
    // texts are measured against the window's own font, even where a child has another. The scan
    // goes by UTF-16 unit, so it expects characters that need no surrogate pair.
    QStringList texts{w->windowTitle()};
    for (auto* b : w->findChildren<QAbstractButton*>())
        texts << b->text();
    for (auto* t : w->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            texts << t->tabText(i);
    const QFontMetrics metrics(w->font());
    for (const QString& t : texts)
        for (QChar c : t)
            if (c.unicode() >= 0x2E80) {
                EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << "U+" << std::hex << int(c.unicode());
            }
}

// ---- the plug-in as the host loads it --------------------------------------------------

class Plugin : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so every test here starts with its own block and
    // window and with both message counters at zero.
    PrefpanelHost host{kiv::test::BinDir()};
};

// Reads the built library itself rather than the copy the host loaded. readelf prints each needed
// library in square brackets, which is why the search text includes them. The export names are
// compared as a whole set, so an additional exported symbol fails the test just as a lost one
// does.
TEST_F(Plugin, ExportsOnlyItsThreeEntryPointsAndImportsTheEnvironment) {
    ASSERT_TRUE(host.loaded());
    const std::string so = kiv::test::BinDir() + "/Prefpanel.so";
    const std::string needed = kiv::test::RunShell("readelf -d '" + so + "'").output;
    EXPECT_NE(needed.find("[KivEnvironment.so]"), std::string::npos) << needed;
    EXPECT_EQ(kiv::test::ModuleExports(so),
              (std::set<std::string>{"SetCompiler", "SetOptions", "SetWorkDir"}));
}

// Tries four ways of closing, each with and without Apply first. Apply sends its message while the
// export runs and OK posts one that arrives after it, so Apply followed by OK gives sent 1 and
// posted 1. Closing never takes back what Apply stored: Apply then Cancel leaves tab size 5 and
// returns 1. The close box returns 0 even then, unlike Cancel and Escape.
TEST_F(Plugin, ResultsFollowHowTheDialogCloses) {
    struct Case {
        bool apply;
        const char* close; // "ok", "cancel", "esc", "box"
        int result;
        int sent, posted;
        int storedTab;
    } cases[] = {
        {false, "ok", 1, 0, 1, 5},    {true, "ok", 1, 1, 1, 5},   {false, "cancel", 0, 0, 0, 8},
        {true, "cancel", 1, 1, 0, 5}, {false, "esc", 0, 0, 0, 8}, {true, "esc", 1, 1, 0, 5},
        {false, "box", 0, 0, 0, 8},   {true, "box", 0, 1, 0, 5},
    };
    for (const Case& c : cases) {
        // The cases share one host, so the stored value and both counters go back to their start.
        // With 5 left over from the case before, a Cancel that keeps 8 could not be told from one
        // that stored.
        host.block()->pGeneralOption->AsmTabSize = 8;
        host.sentDuringCall = host.arrivedAfter = 0;
        bool applyWasOff = false, applyCameOn = false, applyWentOff = false;
        const int result = host.Call(Export::Options, [&](QDialog* d) {
            auto* apply = Child<QPushButton>(d, "Cmd_Apply");
            applyWasOff = !apply->isEnabled();
            SetProperty(Child<QObject>(d, "TFrame_General_3"), "_TabSize", 5);
            // Apply is updated when events are processed, not inside the setter, so the button is
            // read after a turn of the event loop.
            QApplication::processEvents();
            applyCameOn = apply->isEnabled();
            if (c.apply) {
                apply->click();
                QApplication::processEvents();
                applyWentOff = !apply->isEnabled();
            }
            const std::string how = c.close;
            if (how == "ok")
                Child<QPushButton>(d, "Cmd_OK")->click();
            else if (how == "cancel")
                Child<QPushButton>(d, "Cmd_Cacnel")->click();
            else if (how == "esc")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        SCOPED_TRACE(std::string(c.close) + (c.apply ? " after Apply" : ""));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(host.sentDuringCall, c.sent);
        EXPECT_EQ(host.arrivedAfter, c.posted);
        EXPECT_EQ(host.block()->pGeneralOption->AsmTabSize, c.storedTab);
        EXPECT_TRUE(applyWasOff);
        EXPECT_TRUE(applyCameOn);
        EXPECT_TRUE(applyWentOff || !c.apply);
    }
}

TEST_F(Plugin, PageAndNodeAreRememberedOnEveryClose) {
    *host.block()->pOptionDialogState = {};
    // Starts from page 0 and node 0, moves to page 3 and its third node, and leaves by the close
    // box, so remembering the place does not depend on OK. Nodes count from zero while frame names
    // count from one: node 2 of the editor tree shows TFrame_Editor_3.
    host.Call(Export::Options, [](QDialog* d) {
        EXPECT_EQ(Child<QTabWidget>(d, "MainPage")->currentIndex(), 0);
        auto* tree = Child<kiv::ui::TreeList>(d, "TView_General");
        EXPECT_EQ(tree->indexOfTopLevelItem(tree->FocusedNode()), 0);
        EXPECT_TRUE(Child<QWidget>(d, "TFrame_General_1")->isVisible());
        Child<QTabWidget>(d, "MainPage")->setCurrentIndex(3);
        auto* editor = Child<kiv::ui::TreeList>(d, "TView_Editor");
        editor->SetFocusedNode(editor->topLevelItem(2));
        d->close();
    });
    EXPECT_EQ(host.block()->pOptionDialogState->nActivePage, 3);
    EXPECT_EQ(host.block()->pOptionDialogState->nFocusedNode, 2);
    host.Call(Export::Options, [](QDialog* d) {
        EXPECT_EQ(Child<QTabWidget>(d, "MainPage")->currentIndex(), 3);
        EXPECT_TRUE(Child<QWidget>(d, "TFrame_Editor_3")->isVisible());
        EXPECT_FALSE(Child<QWidget>(d, "TFrame_Editor_1")->isVisible());
        Child<QPushButton>(d, "Cmd_Cacnel")->click();
    });
    // Numbers out of range are ignored.
    *host.block()->pOptionDialogState = {9, 77};
    host.Call(Export::Options, [](QDialog* d) {
        EXPECT_EQ(Child<QTabWidget>(d, "MainPage")->currentIndex(), 0);
        Child<QPushButton>(d, "Cmd_Cacnel")->click();
    });
}

// Every property of every page written with a value other than its default,
// found at its own offset after OK, and read back by a fresh start.
TEST_F(Plugin, EveryPropertyIsStoredAtItsOffsetAndSurvivesARestart) {
    // One row ties a frame's property to the place in the block where its value must appear: slot
    // selects the shared buffer and offset the field inside it. Numbers are compared as 32-bit
    // integers; text marks fields that hold a GBK string and are compared as bounded texts.
    struct Row {
        const char* frame;
        const char* property;
        int slot;
        std::size_t offset;
        QVariant value;
        bool text = false;
    };
    const QString mono = [] {
        const QStringList fonts = FixedPitchFamilies();
        return fonts.isEmpty() ? QString::fromUtf8("宋体") : fonts.back();
    }();
// The macros take property and field name separately, since the two need not agree: _TabSize
// appears on three frames and belongs to AsmTabSize, CTabSize and TabSize. Those rows use 7, 3 and
// 6, so that a mix-up between the frames shows.
#define G(f, p, field, v) Row{f, p, SLOT_GENERAL_OPTION, offsetof(_GeneralOption, field), v}
#define W(f, p, field, v)                                                                                    \
    Row {                                                                                                    \
        f, p, SLOT_WINDOW_OPTION, offsetof(_WindowOption, field), v                                          \
    }
#define E(f, p, field, v)                                                                                    \
    Row {                                                                                                    \
        f, p, SLOT_EDITOR_OPTION, offsetof(_EditorOption, field), v                                          \
    }
#define D(p, field, v)                                                                                       \
    Row {                                                                                                    \
        "TFrame_Debug_1", p, SLOT_DEBUG_OPTION, offsetof(_DebugOption, field), v                             \
    }
    // Both scheme rows use 4, the custom scheme, because the table schemes bring their own
    // colours. They stand before the colour rows, since setting a scheme can replace the colours
    // already held.
    std::vector<Row> rows = {
        G("TFrame_General_1", "_OpenLastProject", OpenLastProject, 0),
        G("TFrame_General_1", "_OpenLastProjectAction", OpenLastProjectAction, 1),
        G("TFrame_General_1", "_OpenDisasm", OpenDisasm, 1),
        G("TFrame_General_1", "_FileModifyAction", FileModifyAction, 1),
        G("TFrame_General_1", "_SaveDocWindowPostion", SaveDocWindowPostion, 0),
        G("TFrame_General_1", "_SaveDataWindowPostion", SaveDataWindowPostion, 0),
        G("TFrame_General_1", "_SaveMemoryWindowPostion", SaveMemoryWindowPostion, 0),
        G("TFrame_General_1", "_SaveBreakPointer", SaveBreakPointer, 0),
        G("TFrame_General_1", "_SaveBookMark", SaveBookMark, 0),
        G("TFrame_General_1", "_SaveWatchVariableData", SaveWatchVariableData, 0),
        G("TFrame_General_3", "_TabSize", AsmTabSize, 7),
        G("TFrame_General_4", "_TabSize", CTabSize, 3),
        G("TFrame_General_5", "_TabSize", TabSize, 6),
        G("TFrame_General_5", "_WindowStatus", WindowStatus, 1),
        G("TFrame_General_5", "_DesktopModel", DesktopModel, 1),
        G("TFrame_General_5", "_UserModel", UserModel, 1),
        G("TFrame_General_5", "_SheetModel", SheetModel, 0),
        G("TFrame_General_5", "_DockFontSize", DockFontSize, 12),
        G("TFrame_General_6", "_HexDisplay", HexDisplay, 1),
        G("TFrame_General_6", "_InputModel", InputModel, 1),
        G("TFrame_General_6", "_ValueModel", ValueModel, 2),
        G("TFrame_General_6", "_FillModel", FillModel, 1),
        G("TFrame_General_6", "_FillValue", FillValue, 1),
        W("TFrame_WindowStyle_1", "_View_ValidAddr", View_ValidAddr, 0),
        W("TFrame_WindowStyle_1", "_View_ValidAddrStyle", View_ValidAddrStyle, 1),
        W("TFrame_WindowStyle_1", "_View_ProgramCount", View_ProgramCount, 0),
        W("TFrame_WindowStyle_1", "_View_ProgramCountStyle", View_ProgramCountStyle, 0),
        W("TFrame_WindowStyle_1", "_View_BreakPoint", View_BreakPoint, 0),
        W("TFrame_WindowStyle_1", "_View_BreakPointStyle", View_BreakPointStyle, 0),
        W("TFrame_WindowStyle_1", "_View_BookMark", View_BookMark, 0),
        W("TFrame_WindowStyle_1", "_View_BookMarkStyle", View_BookMarkStyle, 0),
        W("TFrame_WindowStyle_1", "_View_GutterStyle", View_GutterStyle, 1),
        W("TFrame_WindowStyle_1", "_LeftMargin", LeftMargin, 3),
        W("TFrame_WindowStyle_1", "_View_LineNumber", View_LineNumber, 0),
        W("TFrame_WindowStyle_2", "_View_Value_Display", View_Value_Display, 2),
        W("TFrame_WindowStyle_3", "_View_Message_Expend", View_Message_Expend, 1),
        W("TFrame_WindowStyle_4", "_View_Data_ModifyAction", View_Data_ModifyAction, 1),
        W("TFrame_WindowStyle_4", "_View_Data_StartAddr", View_Data_StartAddr, 0x1234),
        W("TFrame_WindowStyle_4", "_View_Data_Format", View_Data_Format, 3),
        W("TFrame_WindowStyle_5", "_View_SFR_DisplayModel", View_SFR_DisplayModel, 0),
        W("TFrame_WindowStyle_5", "_View_SFR_Expend", View_SFR_Expend, 0),
        W("TFrame_WindowStyle_6", "_View_REG_DisplayModel", View_REG_DisplayModel, 0),
        W("TFrame_WindowStyle_6", "_View_REG_Expend", View_REG_Expend, 0),
        W("TFrame_WindowStyle_7", "_View_Disasm_DisplayModel", View_Disasm_DisplayModel, 1),
        W("TFrame_WindowStyle_8", "_View_Scaffold_DisplayModel", View_Scaffold_DisplayModel, 2),
        W("TFrame_WindowStyle_8", "_View_Scaffold_SortModel", View_Scaffold_SortModel, 1),
        E("TFrame_Editor_1", "_StructView_C", StructView_C, 0),
        E("TFrame_Editor_1", "_StructView_Asm", StructView_Asm, 0),
        E("TFrame_Editor_1", "_AutoIndent", AutoIndent, 0),
        E("TFrame_Editor_1", "_FullEdit", FullEdit, 1),
        E("TFrame_Editor_1", "_FontSize", FontSize, 14),
        E("TFrame_Editor_2", "_HomeKeyAction", HomeKeyAction, 1),
        E("TFrame_Editor_2", "_KeepLineEndPos", KeepLineEndPos, 0),
        E("TFrame_Editor_2", "_BackKeyToPrev", BackKeyToPrev, 0),
        E("TFrame_Editor_2", "_DelKeyCombineNextLine", DelKeyCombineNextLine, 0),
        E("TFrame_Editor_2", "_CutLineSelect", CutLineSelect, 1),
        E("TFrame_Editor_2", "_CopyLineSelect", CopyLineSelect, 0),
        E("TFrame_Editor_2", "_EnableDrag", EnableDrag, 0),
        E("TFrame_Editor_2", "_KeepSelectBlock", KeepSelectBlock, 1),
        E("TFrame_Editor_3", "_MatchWithSelectText", MatchWithSelectText, 0),
        E("TFrame_Editor_3", "_SearchAround", SearchAround, 0),
        E("TFrame_Editor_3", "_SearchCloseWindow", SearchCloseWindow, 0),
        E("TFrame_Editor_3", "_AfterFindCursPos", AfterFindCursPos, 0),
        E("TFrame_Editor_3", "_ReplacePosAtFirstMacth", ReplacePosAtFirstMacth, 0),
        E("TFrame_Editor_3", "_ReplaceQuestion", ReplaceQuestion, 0),
        E("TFrame_Editor_3", "_AfterPastCursPos", AfterPastCursPos, 0),
        E("TFrame_Editor_4", "_MaxEditLine", MaxEditLine, 1000),
        E("TFrame_Editor_4", "_LineTooLong", LineTooLong, 1),
        E("TFrame_Editor_4", "_AutoSymbolMatch", AutoSymbolMatch, 0),
        E("TFrame_Editor_4", "_AutoQuotationMatch", AutoQuotationMatch, 0),
        E("TFrame_Editor_4", "_SmartTab", SmartTab, 1),
        E("TFrame_Editor_4", "_UseTabCharacter", UseTabCharacter, 0),
        E("TFrame_Editor_4", "_MaxUndo", MaxUndo, 4096),
        E("TFrame_Editor_4", "_BreackDisplay", BreackDisplay, 2),
        E("TFrame_Editor_5", "_SaveBackUp", SaveBackUp, 1),
        E("TFrame_Editor_5", "_ClearUndoAfterSave", ClearUndoAfterSave, 1),
        E("TFrame_Editor_5", "_AutoRTrim", AutoRTrim, 1),
        E("TFrame_Editor_5", "_AutoSave", AutoSave, 1),
        E("TFrame_Editor_5", "_AutoSaveTime", AutoSaveTime, 17),
        E("TFrame_Editor_5", "_TabCharacterDone", TabCharacterDone, 2),
        D("_ShowListMemberStye", ShowListMemberStye, 3),
        D("_ShowListMemberSelect", ShowListMemberSelect, 1),
        D("_HitTime", HitTime, 6),
        D("_ListMemberTime", ListMemberTime, 12),
        D("_InitAction", InitAction, 1),
        Row{"TFrame_Color_1", "_SchemeIndex", SLOT_COLOR_OPTION, offsetof(_ColorOption, EditorSchemeIndex),
            4},
        Row{"TFrame_Color_1", "_ColorText", SLOT_COLOR_OPTION, offsetof(_ColorOption, ColorText), 0},
        Row{"TFrame_Color_1", "_KeyWord_BG", SLOT_COLOR_OPTION, offsetof(_ColorOption, KeyWord_BG), 0x123456},
        Row{"TFrame_Color_1", "_ActivateLine", SLOT_COLOR_OPTION, offsetof(_ColorOption, ActivateLine),
            0x654321},
        Row{"TFrame_Color_2", "_SchemeIndex", SLOT_COLOR_OPTION, offsetof(_ColorOption, PaneSchemeIndex), 4},
        Row{"TFrame_Color_2", "_Text_FG", SLOT_COLOR_OPTION, offsetof(_ColorOption, PaneText_FG), 0x0A0B0C},
        Row{"TFrame_Color_2", "_Caret_BG", SLOT_COLOR_OPTION, offsetof(_ColorOption, Caret_BG), 0x0D0E0F},
        Row{"TFrame_General_3", "_ExtendName", SLOT_GENERAL_OPTION, offsetof(_GeneralOption, AsmExtendName),
            QString("*.s;*.a51"), true},
        Row{"TFrame_General_4", "_ExtendName", SLOT_GENERAL_OPTION, offsetof(_GeneralOption, CExtendName),
            QString("*.c;*.h;*.c51"), true},
        Row{"TFrame_General_5", "_DockFontName", SLOT_GENERAL_OPTION, offsetof(_GeneralOption, DockFontName),
            mono, true},
        Row{"TFrame_Editor_1", "_FontName", SLOT_EDITOR_OPTION, offsetof(_EditorOption, FontName), mono,
            true},
        Row{"TFrame_WindowStyle_4", "_View_Data_Area", SLOT_WINDOW_OPTION,
            offsetof(_WindowOption, View_Data_Area), QString("XDATA"), true},
    };
#undef G
#undef W
#undef E
#undef D
    const int result = host.Call(Export::Options, [&](QDialog* d) {
        // All rows are written before any is read back, so a setter that disturbs another property
        // is caught as well as one that loses its own value.
        for (const Row& r : rows)
            SetProperty(Child<QObject>(d, r.frame), r.property, r.value);
        for (const Row& r : rows)
            EXPECT_EQ(Property(Child<QObject>(d, r.frame), r.property), r.value) << r.frame << r.property;
        Child<QPushButton>(d, "Cmd_OK")->click();
    });
    ASSERT_EQ(result, 1);
    // This second block is filled by InitKivoraParameter alone, so what it holds must have come
    // from the settings OK saved. Both blocks go through the same checks; a row failing in fresh
    // alone points at saving or loading rather than at the dialog's store.
    GLOBALDATA fresh{};
    ASSERT_TRUE(kiv::AllocateSharedBuffers(fresh));
    InitKivoraParameter(&fresh);
    for (GLOBALDATA* g : {host.block(), &fresh})
        for (const Row& r : rows) {
            const void* slot = kiv::plugin::GetGlobalData(g, r.slot);
            if (r.text) {
                // The property holds Unicode and the block GBK, so the expected text is converted
                // before the comparison. The length of 256 bounds the read should the terminator
                // be missing.
                EXPECT_EQ(kiv::FieldText(static_cast<const char*>(slot) + r.offset, 256),
                          kiv::ui::ToGbk(r.value.toString()))
                    << r.frame << r.property;
            } else {
                EXPECT_EQ(FieldAt(slot, r.offset), r.value.toInt()) << r.frame << r.property;
            }
        }
    // Derived and table fields: the word kinds set +0, the keyword tables stay sorted.
    EXPECT_EQ(fresh.pDebugOption->ShowListMember, 1);
    EXPECT_EQ(fresh.pListTable->nAsmKeyword, 91);
    kiv::FreeSharedBuffers(fresh);
}

TEST_F(Plugin, SingleFrameDialogsValidateStoreAndReturn) {
    // Prompts go to the script from here on, which records them and answers without a user; a real
    // message box would wait inside the modal dialog.
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scope(script);
    // Compiler tools: OK in mode 0 stores our own tools.
    int result = host.Call(Export::Compiler, [](QDialog* d) {
        Child<QRadioButton>(d, "Rad_Compiler_0")->click();
        Child<QPushButton>(d, "Cmd_OK")->click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(kiv::FieldText(host.block()->pCompileInfo->szAssembler),
              kiv::JoinPath(kiv::ProgramDir(), "qas"));
    EXPECT_EQ(kiv::FieldText(host.block()->pCompileInfo->szCompiler), "");
    // OK with an empty tool root says so and stays open with the focus on the
    // root; Cancel after Apply gives 0.
    bool stayed = false, focused = false;
    // The dialog is gone once Call returns, so visibility and focus are noted inside the callback.
    // The final result is 0 although Apply was used, where the options dialog gives 1 for Apply
    // followed by Cancel.
    result = host.Call(Export::Compiler, [&](QDialog* d) {
        EXPECT_FALSE(Child<QPushButton>(d, "Cmd_Apply")->isEnabled());
        Child<QRadioButton>(d, "Rad_Compiler_1")->click();
        Child<QLineEdit>(d, "Txt_Compiler")->clear();
        Child<QPushButton>(d, "Cmd_OK")->click();
        stayed = d->isVisible();
        focused = d->focusWidget() == Child<QLineEdit>(d, "Txt_Compiler");
        Child<QRadioButton>(d, "Rad_Compiler_0")->click();
        EXPECT_TRUE(Child<QPushButton>(d, "Cmd_Apply")->isEnabled());
        Child<QPushButton>(d, "Cmd_Apply")->click();
        EXPECT_FALSE(Child<QPushButton>(d, "Cmd_Apply")->isEnabled());
        Child<QPushButton>(d, "Cmd_Cacnel")->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(focused);
    EXPECT_EQ(result, 0);
    // The counters were not reset between the two calls, so this covers both: neither OK nor Apply
    // in this dialog announces a change.
    EXPECT_EQ(host.sentDuringCall + host.arrivedAfter, 0);
    ASSERT_EQ(script.requests().size(), 1u);
    // Take hands over the recorded requests and empties the record, which is why the work
    // directory part below again expects exactly one.
    EXPECT_EQ(kiv::ui::FromGbk(script.Take()[0].text), QString::fromUtf8("请输入编译工具所在的路径"));

    // Work directories: a fresh block with an empty list shows $HOME/WORKDIR and OK creates it.
    host.block()->pListTable->nWorkDir = 0;
    // The block may hold directories from the stored settings, so the count and the paths are both
    // cleared. The folder is removed as well; finding it afterwards then proves that OK made it.
    std::memset(host.block()->pWorkPath, 0, sizeof *host.block()->pWorkPath);
    const std::string start = kiv::JoinPath(kiv::HomeDir(), "WORKDIR");
    fs::remove_all(start);
    result = host.Call(Export::WorkDir, [&](QDialog* d) {
        auto* list = Child<kiv::ui::TreeList>(d, "TView_WorkDir");
        EXPECT_EQ(list->topLevelItemCount(), 16);
        EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), start);
        Child<QPushButton>(d, "Cmd_OK")->click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(fs::is_directory(start));
    EXPECT_EQ(host.block()->pListTable->nWorkDir, 1);
    // Deleting the only row leaves no active directory: OK says so and stays.
    result = host.Call(Export::WorkDir, [&](QDialog* d) {
        auto* list = Child<kiv::ui::TreeList>(d, "TView_WorkDir");
        list->SetFocusedNode(list->topLevelItem(0));
        QTest::keyClick(list, Qt::Key_Delete);
        Child<QPushButton>(d, "Cmd_OK")->click();
        stayed = d->isVisible();
        focused = d->focusWidget() == list;
        Child<QPushButton>(d, "Cmd_Cacnel")->click();
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(focused);
    ASSERT_EQ(script.requests().size(), 1u);
    EXPECT_TRUE(kiv::ui::FromGbk(script.requests()[0].text).contains(QString::fromUtf8("当前的工作目录")));
    // The deletion existed in the dialog alone: Cancel leaves the stored count at 1.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(host.block()->pListTable->nWorkDir, 1);
}

TEST(PluginWithoutBlock, ShowsNothing) {
    // Calls the export straight from the module because Call passes the host's own block every
    // time. A null block must return 0 without opening a dialog; a modal dialog with no callback
    // to close it would hang the test.
    PrefpanelHost host(kiv::test::BinDir());
    auto set = kiv::FindExportAs<PFN_SetOptions>(host.module(), "SetOptions");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set(nullptr), 0);
}

// ---- the frames driven directly ---------------------------------------------------------

class Frames : public ::testing::Test {
  protected:
    // InitKivoraParameter reads the stored settings, so the starting values may differ from the
    // defaults. The window answers 0 to everything; the forms receive the block through their
    // constructor.
    void SetUp() override {
        ASSERT_TRUE(kiv::AllocateSharedBuffers(g));
        InitKivoraParameter(&g);
        window.Register([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        g.pSystemState->hMainWnd = window.hwnd();
    }
    void TearDown() override {
        // The form goes first because it works on the block and the window handle; the buffers are
        // released last.
        form.reset();
        window.Unregister();
        kiv::FreeSharedBuffers(g);
    }
    // Builds, loads and then shows the form. The new form is created before the assignment
    // destroys the old one, so tests that open a second time reset form first and never have two
    // alive on the same block.
    TFrm_Options& Open() {
        form = std::make_unique<TFrm_Options>(&g, nullptr, window.hwnd());
        form->LoadOptions();
        form->show();
        QApplication::processEvents();
        return *form;
    }
    OptionFrame* Frame(const char* name) { return Child<OptionFrame>(form.get(), name); }
    // The page is chosen before the node, and tree must name the tree on that page. Both numbers
    // count from zero, so Show(0, "TView_General", 2) brings up TFrame_General_3.
    void Show(int page, const char* tree, int node) {
        Child<QTabWidget>(form.get(), "MainPage")->setCurrentIndex(page);
        auto* t = Child<kiv::ui::TreeList>(form.get(), tree);
        t->SetFocusedNode(t->topLevelItem(node));
        QApplication::processEvents();
    }
    GLOBALDATA g{};
    kiv::ui::MessageWindow window;
    std::unique_ptr<TFrm_Options> form;
};

// A tag of 1 marks a frame as changed, and Apply is enabled when event processing finds such a
// tag. A freshly loaded form must have none, so filling the controls from the block may not count
// as a change.
TEST_F(Frames, ApplyFollowsTheTagsOfEverySubFrame) {
    Open();
    auto* apply = Child<QPushButton>(form.get(), "Cmd_Apply");
    for (OptionFrame* f : form->findChildren<OptionFrame*>())
        EXPECT_EQ(f->Tag(), 0) << f->objectName().toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(apply->isEnabled());
    // The message pane's frame has no node: only Defaults reaches it.
    g.pWindowOption->View_Message_Expend = 1;
    form.reset();
    Open();
    apply = Child<QPushButton>(form.get(), "Cmd_Apply");
    // The block was given 1 so that the default 0 is a real difference. Apply stays disabled until
    // events are processed, which the checks before and after processEvents pin down.
    Frame("TFrame_WindowStyle_3")->DefaultOptions();
    EXPECT_FALSE(apply->isEnabled());
    QApplication::processEvents();
    apply = Child<QPushButton>(form.get(), "Cmd_Apply");
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    QApplication::processEvents();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(g.pWindowOption->View_Message_Expend, 0);
    // Defaults change nothing stored by themselves, and keep the work directories.
    const int workDirs = g.pListTable->nWorkDir;
    // Sets the block apart from the default of 16384. Default changes what the frame holds but not
    // the block, which still reads 4096 until Apply stores the new number.
    g.pEditorOption->MaxUndo = 4096;
    form.reset();
    Open();
    Child<QPushButton>(form.get(), "Cmd_Default")->click();
    EXPECT_EQ(g.pEditorOption->MaxUndo, 4096);
    EXPECT_EQ(Frame("TFrame_Editor_4")->Value("_MaxUndo").toInt(), 16384);
    apply = Child<QPushButton>(form.get(), "Cmd_Apply");
    // Needed before the click: a disabled button ignores click(), and Apply is enabled only by
    // event processing.
    QApplication::processEvents();
    apply->click();
    EXPECT_EQ(g.pEditorOption->MaxUndo, 16384);
    EXPECT_EQ(g.pListTable->nWorkDir, workDirs);
}

TEST_F(Frames, KeywordListsAddFindAndKeepBuiltInWords) {
    Open();
    Show(0, "TView_General", 2);
    OptionFrame* asmFrame = Frame("TFrame_General_3");
    auto* edit = Child<QLineEdit>(asmFrame, "Txt_KeyWord");
    auto* grid = Child<QTableWidget>(asmFrame, "TView_KeyWord");
    // The table keeps words in 16-byte entries, as the shifting further down shows, so 15
    // characters and the terminator fill one.
    EXPECT_EQ(edit->maxLength(), 15);
    // Words are trimmed and changed to upper case before the lookup. "mov" finds the built-in MOV
    // and the count stays 91; "delay1" is new and makes 92; " Delay1 " then finds the word just
    // added, so it stays 92. The cases therefore depend on their order.
    struct Case {
        const char* typed;
        const char* shown;
        const char* kind;
        int rows;
    } cases[] = {{"mov", "MOV", "系统保留", 91},
                 {"delay1", "DELAY1", "用户定义", 92},
                 {" Delay1 ", "DELAY1", "用户定义", 92}};
    for (const Case& c : cases) {
        // Cleared for each case to show that Enter sets the tag again, even when the word was
        // already in the list.
        asmFrame->SetTag(0);
        edit->setText(c.typed);
        QTest::keyClick(edit, Qt::Key_Return); // Enter adds; the dialog stays open
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(asmFrame->Tag(), 1);
        const int row = grid->currentRow();
        EXPECT_EQ(grid->item(row, 1)->text(), QString(c.shown));
        EXPECT_EQ(grid->item(row, 2)->text(), QString::fromUtf8(c.kind));
        // The last used row has a word and the one after it is empty, which fixes the number of
        // words without reading a counter.
        EXPECT_EQ(grid->item(c.rows - 1, 1)->text().isEmpty(), false);
        EXPECT_TRUE(grid->item(c.rows, 1)->text().isEmpty());
    }
    // A built-in word is not deleted; a user word is.
    auto* del = Child<QPushButton>(asmFrame, "Cmd_Delete");
    grid->setFocus();
    grid->setCurrentCell(0, 1); // "ACALL"
    del->click();
    EXPECT_EQ(grid->item(0, 1)->text(), QString("ACALL"));
    // The row is looked up rather than assumed, because the new word is placed among the built-in
    // ones.
    const auto found = grid->findItems("DELAY1", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    grid->setCurrentCell(found[0]->row(), 1);
    del->click();
    EXPECT_TRUE(grid->findItems("DELAY1", Qt::MatchExactly).isEmpty());

    // The C list keeps case: "Int" is a user word beside "int"; stored byte-wise.
    OptionFrame* cFrame = Frame("TFrame_General_4");
    auto* cEdit = Child<QLineEdit>(cFrame, "Txt_KeyWord");
    cEdit->setText("Int");
    Child<QPushButton>(cFrame, "Cmd_Add_KeyWord")->click();
    auto* pre = Child<QLineEdit>(cFrame, "Txt_PreProcess");
    pre->setText("error");
    Child<QPushButton>(cFrame, "Cmd_Add_PreProcess")->click();
    Child<QPushButton>(form.get(), "Cmd_OK")->click();
    // 55 built-in C words plus "Int" make 56. In byte order the capital I (0x49) precedes the
    // lower-case letters (from 0x61), so "Int" comes first. Likewise "error" follows "endif"
    // because n sorts before r.
    EXPECT_EQ(g.pListTable->nCKeyword, 56);
    EXPECT_STREQ(g.pListTable->szCKeyword[0], "Int");
    EXPECT_EQ(g.pListTable->nPreKeyword, 10);
    EXPECT_STREQ(g.pListTable->szPreKeyword[2], "endif");
    EXPECT_STREQ(g.pListTable->szPreKeyword[3], "error");

    // Defaults remove the user words only; a missing built-in word stays missing.
    std::memmove(g.pListTable->szAsmKeyword[0], g.pListTable->szAsmKeyword[1], 90 * 16);
    // Moving 90 entries of 16 bytes down by one dropped ACALL and left the last word twice; this
    // clears the second copy. ADD is now the first word and must still be first after Default.
    std::memset(g.pListTable->szAsmKeyword[90], 0, 16);
    g.pListTable->nAsmKeyword = 90;
    std::strcpy(g.pListTable->szCKeyword[55], "zzz"); // in place of "xdata"
    form.reset();
    Open();
    Child<QPushButton>(form.get(), "Cmd_Default")->click();
    Child<QPushButton>(form.get(), "Cmd_OK")->click();
    EXPECT_EQ(g.pListTable->nAsmKeyword, 90);
    EXPECT_STREQ(g.pListTable->szAsmKeyword[0], "ADD");
    EXPECT_EQ(g.pListTable->nCKeyword, 54); // "Int" and "zzz" gone, "xdata" still missing
    EXPECT_STREQ(g.pGeneralOption->AsmExtendName, "*.asm;*.a51;*.inc");
    EXPECT_EQ(g.pGeneralOption->AsmTabSize, 8);
}

TEST_F(Frames, DependentControlsFollowTheirSwitchesAndKeepValues) {
    // Each switch is off while its dependent value is one worth keeping: the disabled controls
    // still have to hold 1, 0 and 33 and store them again on OK.
    g.pGeneralOption->OpenLastProject = 0;
    g.pGeneralOption->OpenLastProjectAction = 1;
    g.pWindowOption->View_BreakPoint = 0;
    g.pWindowOption->View_BreakPointStyle = 0;
    g.pEditorOption->AutoSave = 0;
    g.pEditorOption->AutoSaveTime = 33;
    g.pEditorOption->MaxEditLine = 0; // a block never written
    Open();
    struct Case {
        const char* frame;
        const char* control;
        bool enabled;
    } cases[] = {
        {"TFrame_General_1", "Rad_OpenLastProjectAction_0", false},
        {"TFrame_General_1", "Rad_OpenLastProjectAction_1", false},
        {"TFrame_WindowStyle_1", "Rad_View_BreakPoint_0", false},
        {"TFrame_WindowStyle_1", "Rad_View_BookMark_1", true},
        {"TFrame_Editor_5", "Txt_AutoSaveTime", false},
        {"TFrame_WindowStyle_6", "Chk_View_Expend", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Child<QWidget>(Frame(c.frame), c.control)->isEnabled(), c.enabled) << c.control;
    EXPECT_EQ(Frame("TFrame_Editor_4")->Value("_MaxEditLine").toInt(), 128);
    // Coupled spin edits and track bars.
    auto* bar = Child<QSlider>(Frame("TFrame_Editor_4"), "TBar_MaxLine");
    auto* spin = Child<QSpinBox>(Frame("TFrame_Editor_4"), "Txt_MaxLine");
    bar->setValue(1024);
    EXPECT_EQ(spin->value(), 1024);
    // Zero is raised to 128, and the correction must reach the bar as well; otherwise bar and spin
    // edit would show different numbers.
    bar->setValue(0);
    EXPECT_EQ(spin->value(), 128);
    EXPECT_EQ(bar->value(), 128);
    Frame("TFrame_Editor_4")->SetValue("_MaxUndo", 1024);
    EXPECT_EQ(Frame("TFrame_Editor_4")->Value("_MaxUndo").toInt(), 2048);
    Frame("TFrame_Editor_4")->SetValue("_MaxUndo", 2048);
    EXPECT_EQ(Child<QSlider>(Frame("TFrame_Editor_4"), "TBar_MaxUndo")->value(), 2048);
    // Register pane: the expand box needs the tree view.
    Child<QRadioButton>(Frame("TFrame_WindowStyle_6"), "Rad_View_Grd")->click();
    EXPECT_FALSE(Child<QWidget>(Frame("TFrame_WindowStyle_6"), "Chk_View_Expend")->isEnabled());
    Child<QPushButton>(form.get(), "Cmd_OK")->click();
    EXPECT_EQ(g.pGeneralOption->OpenLastProjectAction, 1);
    EXPECT_EQ(g.pWindowOption->View_BreakPointStyle, 0);
    EXPECT_EQ(g.pEditorOption->AutoSaveTime, 33);
    EXPECT_EQ(g.pEditorOption->MaxEditLine, 128);
}

TEST_F(Frames, StartAddressesParseAsHexadecimal) {
    Open();
    OptionFrame* f = Frame("TFrame_WindowStyle_4");
    auto* edit = Child<QLineEdit>(f, "Txt_StartAddr");
    // Spaces around the text and a closing h in either case are dropped, then the rest is read as
    // base 16: " 12abH " gives 0x12AB. One bad digit voids the whole text, so "12G4" gives 0 and
    // not 0x12. An empty text gives 0 too.
    for (auto [typed, value] : std::initializer_list<std::pair<const char*, int>>{
             {"1234", 0x1234}, {"1234h", 0x1234}, {" 12abH ", 0x12AB}, {"12G4", 0}, {"", 0}}) {
        edit->setText(typed);
        EXPECT_EQ(f->Value("_View_Data_StartAddr").toInt(), value) << typed;
    }
    // Writing back pads to four digits and appends an H, so 0x2A is shown as 002AH.
    f->SetValue("_View_Data_StartAddr", 0x2A);
    EXPECT_EQ(edit->text(), QString("002AH"));
}

TEST_F(Frames, DebugWordKindsAndTiming) {
    // The stored number stands for a set of ticks: 0 is the reserved words, 1 the variables, 2
    // both, and 3 the AI box alone, which also disables the variable box.
    struct Case {
        int stye;
        bool reserve, variable, smart, othersEnabled;
    } cases[] = {{0, true, false, false, true},
                 {1, false, true, false, true},
                 {2, true, true, false, true},
                 {3, false, false, true, false}};
    for (const Case& c : cases) {
        g.pDebugOption->ShowListMemberStye = c.stye;
        // The time is stored in tenths: 15 is 1.5 in the spin edit and 15 on the track bar.
        g.pDebugOption->ListMemberTime = 15;
        form.reset();
        Open();
        OptionFrame* f = Frame("TFrame_Debug_1");
        EXPECT_EQ(Child<QCheckBox>(f, "Chk_ReserveKey")->isChecked(), c.reserve);
        EXPECT_EQ(Child<QCheckBox>(f, "Chk_Variable")->isChecked(), c.variable);
        EXPECT_EQ(Child<QCheckBox>(f, "Chk_AI")->isChecked(), c.smart);
        EXPECT_EQ(Child<QCheckBox>(f, "Chk_Variable")->isEnabled(), c.othersEnabled);
        EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>(f, "Txt_Delay_Time")->value(), 1.5);
        EXPECT_EQ(Child<QSlider>(f, "TBar_Delay_Time")->value(), 15);
        // Storing without a change must give back the same style, so each number survives a load
        // and store.
        f->StoreOptions();
        EXPECT_EQ(g.pDebugOption->ShowListMember, 1);
        EXPECT_EQ(g.pDebugOption->ShowListMemberStye, c.stye);
    }
    OptionFrame* f = Frame("TFrame_Debug_1");
    // Style 3 from the last case is still loaded. Clearing its one tick leaves no kind selected,
    // so the radio button is disabled, ShowListMember is stored as 0 and the style as 1.
    Child<QCheckBox>(f, "Chk_AI")->click();
    EXPECT_FALSE(Child<QRadioButton>(f, "Rad_All")->isEnabled());
    Child<QDoubleSpinBox>(f, "Txt_Delay_Time")->setValue(0.3);
    EXPECT_EQ(Child<QSlider>(f, "TBar_Delay_Time")->value(), 3);
    Child<QSlider>(f, "TBar_Hit_Time")->setValue(7);
    f->StoreOptions();
    EXPECT_EQ(g.pDebugOption->ShowListMember, 0);
    EXPECT_EQ(g.pDebugOption->ShowListMemberStye, 1);
    EXPECT_EQ(g.pDebugOption->ListMemberTime, 3);
    EXPECT_EQ(g.pDebugOption->HitTime, 7);
    f->DefaultOptions();
    EXPECT_TRUE(Child<QCheckBox>(f, "Chk_ReserveKey")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(f, "Chk_Variable")->isChecked());
    EXPECT_TRUE(Child<QRadioButton>(f, "Rad_All")->isChecked());
    EXPECT_EQ(f->Value("_ListMemberTime").toInt(), 1);
    EXPECT_EQ(f->Value("_HitTime").toInt(), 1);
    EXPECT_TRUE(Child<QRadioButton>(f, "Rad_Init_0")->isChecked());
    EXPECT_EQ(f->Tag(), 1);
}

TEST_F(Frames, ColourSchemesAndTheCustomSwitch) {
    // With a table scheme the stored colours are ignored: scheme 2 shows 0xFFFF00 for keywords,
    // not the 0x112233 put into the block. Number 4 is the custom scheme and takes them from the
    // block. The numbers 9 and -1 name no scheme and are treated as 4.
    struct Case {
        int stored;
        int shown;
        COLORREF keywordFg;
    } cases[] = {{2, 2, 0xFFFF00}, {4, 4, 0x112233}, {9, 4, 0x112233}, {-1, 4, 0x112233}};
    for (const Case& c : cases) {
        g.pColorOption->EditorSchemeIndex = c.stored;
        g.pColorOption->KeyWord_FG = 0x112233;
        form.reset();
        Open();
        OptionFrame* f = Frame("TFrame_Color_1");
        EXPECT_EQ(f->Value("_SchemeIndex").toInt(), c.shown) << c.stored;
        EXPECT_EQ(COLORREF(f->Value("_KeyWord_FG").toUInt()), c.keywordFg) << c.stored;
    }
    // One colour changed under "古典": the combo says "自定义", the rest stays "古典".
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scope(script);
    OptionFrame* f = Frame("TFrame_Color_1");
    f->SetValue("_SchemeIndex", 1);
    // The answer is queued before the click, because the button asks at once. In a COLORREF the
    // low byte is red, so this is pure red.
    script.AnswerColour(0x0000FF);
    Child<kiv::ui::ColourButton>(f, "Txt_Color_Back")->click();
    EXPECT_EQ(f->Value("_SchemeIndex").toInt(), 4);
    EXPECT_EQ(Child<QComboBox>(f, "Cmb_Color_SpeedSet")->currentText(), QString::fromUtf8("自定义"));
    EXPECT_EQ(COLORREF(f->Value("_Text_BG").toUInt()), 0x0000FFu);
    // Of the scheme columns used in this test, 0 is the text foreground, 3 the comment background
    // and 4 the keyword foreground. Changing the text background must leave column 3 of scheme 1
    // as it was.
    EXPECT_EQ(COLORREF(f->Value("_Comment_BG").toUInt()), kEditorSchemes[1][3]);
    // Same-colour buttons keep the scheme number; the next load shows the table again.
    f->SetValue("_SchemeIndex", 3);
    // The button copies the focused element's foreground to the others, so keywords take the text
    // colour, column 0 of scheme 3, in place of their own column 4.
    Child<QPushButton>(f, "Cmd_Same_FrontGround")->click();
    EXPECT_EQ(f->Value("_SchemeIndex").toInt(), 3);
    EXPECT_EQ(COLORREF(f->Value("_KeyWord_FG").toUInt()), kEditorSchemes[3][0]);
    // The block now holds index 3 together with a keyword colour that differs from the table.
    // Loading goes by the index, so column 4 comes back and the copied colour is no longer shown.
    f->StoreOptions();
    EXPECT_EQ(g.pColorOption->EditorSchemeIndex, 3);
    EXPECT_EQ(g.pColorOption->KeyWord_FG, kEditorSchemes[3][0]);
    f->LoadOptions(&g);
    EXPECT_EQ(COLORREF(f->Value("_KeyWord_FG").toUInt()), kEditorSchemes[3][4]);
    // Colouring off disables the scheme and swatches.
    Child<QCheckBox>(f, "Chk_ColorText")->click();
    EXPECT_FALSE(Child<QWidget>(f, "Cmb_Color_SpeedSet")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(f, "Txt_Color_Front")->isEnabled());
    // The disassembly window: background-only elements disable the foreground swatch.
    OptionFrame* pane = Frame("TFrame_Color_2");
    auto* list = Child<kiv::ui::TreeList>(pane, "TView_Element");
    // Row 3 is an element with a background alone; going back to row 0 shows that the swatch is
    // enabled again and not left off.
    list->SetFocusedNode(list->topLevelItem(3));
    EXPECT_FALSE(Child<QWidget>(pane, "Txt_Color_Front")->isEnabled());
    list->SetFocusedNode(list->topLevelItem(0));
    EXPECT_TRUE(Child<QWidget>(pane, "Txt_Color_Front")->isEnabled());
    Child<QPushButton>(form.get(), "Cmd_Default")->click();
    EXPECT_EQ(f->Value("_SchemeIndex").toInt(), 0);
    EXPECT_EQ(f->Value("_ColorText").toInt(), 1);
    EXPECT_EQ(pane->Value("_SchemeIndex").toInt(), 0);
}

TEST_F(Frames, WorkDirectoriesRefuseWhatTheSettingsCannotHold) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scope(script);
    const fs::path base = fs::path(::testing::TempDir()) / "kiv-prefpanel-wd";
    fs::create_directories(base / "a");
    fs::create_directories(base / "b");
    Open();
    Show(0, "TView_General", 1);
    auto* frame = dynamic_cast<WorkDirFrame*>(Frame("TFrame_General_2"));
    ASSERT_NE(frame, nullptr);
    const int before = frame->list().used();
    script.AnswerFolder((base / "a").string());
    frame->Cmd_InsertClick();
    script.AnswerFolder((base / "a").string() + "/");
    frame->Cmd_InsertClick(); // the same folder is selected, not added
    EXPECT_EQ(frame->list().used(), before + 1);
    // These 301 bytes exceed the 256-byte text fields of the settings. The path is refused with a
    // message, and neither the count nor the active directory moves.
    const std::string tooLong = "/" + std::string(300, 'x');
    script.AnswerFolder(tooLong);
    frame->Cmd_InsertClick();
    EXPECT_EQ(frame->list().used(), before + 1);
    int messages = 0;
    for (const auto& r : script.requests())
        messages += r.kind == kiv::ScriptedInteraction::Kind::Message;
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(frame->list().active(), (base / "a").string());
    // A Chinese folder comes from the dialog in GBK and shows as named.
    fs::create_directories(base / "\xE9\xA1\xB9\xE7\x9B\xAE"); // 项目
    // The same two characters in two encodings: three bytes each in UTF-8 for the folder on disk,
    // two bytes each in GBK for the answer. The list keeps the GBK form, so RowOf is asked with
    // it, while the tree shows Unicode text.
    script.AnswerFolder((base / "\xCF\xEE\xC4\xBF").string());
    frame->Cmd_InsertClick();
    const int chinese = frame->list().RowOf((base / "\xCF\xEE\xC4\xBF").string());
    ASSERT_GE(chinese, 0);
    EXPECT_EQ(Child<kiv::ui::TreeList>(frame, "TView_WorkDir")->topLevelItem(chinese)->text(0),
              QString::fromStdString(base.string()) + QString::fromUtf8("/项目"));
    // Editing the focused row to a path another row holds removes the focused row.
    script.AnswerFolder((base / "b").string());
    // Afterwards the row for b is focused, and changing it to a would make two equal rows. The b
    // row goes instead, so the count falls by one and a is the active directory that OK stores.
    frame->Cmd_InsertClick();
    const int rows = frame->list().used();
    script.AnswerFolder((base / "a").string());
    frame->Cmd_ModifyClick();
    EXPECT_EQ(frame->list().used(), rows - 1);
    // With nProjectOpen set, OK writes the active directory and leaves the dialog folder alone.
    g.pSystemState->nProjectOpen = 1;
    std::strcpy(g.pWorkPath->szDialogDir[0], "/kept");
    Child<QPushButton>(form.get(), "Cmd_OK")->click();
    EXPECT_EQ(kiv::FieldText(g.pWorkPath->szWorkDir), (base / "a").string());
    EXPECT_STREQ(g.pWorkPath->szDialogDir[0], "/kept");
    EXPECT_EQ(g.pListTable->nWorkDir, rows - 1);
}

TEST_F(Frames, CompilerModesFindCheckAndStore) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scope(script);
    const fs::path base = fs::path(::testing::TempDir()) / "kiv-prefpanel-tools";
    fs::remove_all(base);
    // Lays out a tool tree by hand: C51, A51 and BL51 in BIN as executable scripts, with INC and
    // LIB beside it. Removing the base first keeps leftovers of an earlier run out of the search.
    for (const char* t : {"Keil/C51/BIN/C51.EXE", "Keil/C51/BIN/A51.EXE", "Keil/C51/BIN/BL51.EXE"}) {
        fs::create_directories((base / t).parent_path());
        std::ofstream((base / t).string()) << "#!/bin/sh\n";
        fs::permissions(base / t, fs::perms::owner_all);
    }
    fs::create_directories(base / "Keil/C51/INC");
    fs::create_directories(base / "Keil/C51/LIB");
    std::unique_ptr<SingleFrameForm> dialog(MakeCompilerForm(&g, nullptr, window.hwnd()));
    dialog->LoadOptions();
    dialog->show();
    auto* frame = dynamic_cast<CompilerFrame*>(Child<OptionFrame>(dialog.get(), "TFrame_Compiler_1"));
    ASSERT_NE(frame, nullptr);
    Child<QRadioButton>(dialog.get(), "Rad_Compiler_1")->click();
    auto* root = Child<QLineEdit>(dialog.get(), "Txt_Compiler");
    EXPECT_TRUE(root->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(dialog.get(), "Txt_Compiler_C")->isEnabled());
    // The entered folder lies two levels above BIN's own level of tools, at the parent of Keil.
    // Validation finds them below it, rewrites the edit to the real root Keil/C51, and fills the
    // linker and include paths in the block.
    root->setText(QString::fromStdString(base.string()));
    ASSERT_TRUE(frame->ValidateOptions());
    EXPECT_EQ(root->text().toStdString(), (base / "Keil/C51").string());
    EXPECT_EQ(kiv::FieldText(g.pCompileInfo->szLinker), (base / "Keil/C51/BIN/BL51.EXE").string());
    EXPECT_EQ(kiv::FieldText(g.pCompileInfo->szIncludePath), (base / "Keil/C51/INC").string());
    root->setText(QString::fromStdString((base / "none").string()));
    EXPECT_FALSE(frame->ValidateOptions());
    EXPECT_EQ(dialog->focusWidget(), root);
    root->setText(QString::fromStdString((base / "Keil/C51").string()));
    // Mode 2: the first failing field says why and gets the focus; an overlong
    // text fails where it stands.
    Child<QRadioButton>(dialog.get(), "Rad_Compiler_2")->click();
    auto* linker = Child<QLineEdit>(dialog.get(), "Txt_Compiler_Link");
    Child<QLineEdit>(dialog.get(), "Txt_Compiler_Asm")
        ->setText(QString::fromStdString((base / "Keil/C51/BIN/A51.EXE").string()));
    // The assembler names a real tool, while the linker names a folder and not a program, so
    // checking stops at the linker. The block must still hold the linker found in mode 1: a failed
    // validation leaves that field alone.
    linker->setText(QString::fromStdString((base / "Keil/C51/BIN").string()));
    EXPECT_FALSE(frame->ValidateOptions());
    EXPECT_EQ(dialog->focusWidget(), linker);
    EXPECT_EQ(kiv::FieldText(g.pCompileInfo->szLinker), (base / "Keil/C51/BIN/BL51.EXE").string());
    auto* lib = Child<QLineEdit>(dialog.get(), "Txt_Compiler_Lib");
    // The linker is still wrong at this point, yet the focus lands on the LIB edit: a text too
    // long for its field is refused before the linker is checked.
    lib->setText(QString(300, 'x'));
    EXPECT_FALSE(frame->ValidateOptions());
    EXPECT_EQ(dialog->focusWidget(), lib);
    lib->clear();
    linker->setText(QString::fromStdString((base / "Keil/C51/BIN/BL51.EXE").string()));
    EXPECT_TRUE(frame->ValidateOptions());
    QStringList said;
    // Each of the refusals above left one message, in the order they happened; a second message
    // for one failure would fail the comparison.
    for (const auto& r : script.Take())
        said << kiv::ui::FromGbk(r.text);
    EXPECT_EQ(said, (QStringList{QString::fromUtf8("在“%1”下找不到C51编译器、汇编器和连接器")
                                     .arg(QString::fromStdString((base / "none").string())),
                                 QString::fromUtf8("“%1”不是连接器BL51、L51或QLK")
                                     .arg(QString::fromStdString((base / "Keil/C51/BIN").string())),
                                 QString::fromUtf8("LIB路径太长，或含有不能保存的字符")}));
    // Mode 0 stores no compiler whatever the edits hold; the texts stay as entered.
    Child<QRadioButton>(dialog.get(), "Rad_Compiler_0")->click();
    EXPECT_TRUE(dialog->Commit());
    EXPECT_EQ(g.pCompileInfo->nToolMode, 0);
    EXPECT_STREQ(g.pCompileInfo->szCompiler, "");
    // The linker typed in mode 2 is kept in the user tool paths, apart from the paths in use, so
    // choosing mode 0 does not lose it.
    EXPECT_EQ(kiv::FieldText(g.pCompileInfo->szUserToolPath[USER_TOOL_LINKER]),
              (base / "Keil/C51/BIN/BL51.EXE").string());
}

// The first loop fills the text fields with 0xB0, a GBK lead byte, so besides the lost terminator
// a cut at an odd length splits a character. No particular text is demanded after OK, just a NUL
// within the 256 bytes.
TEST_F(Frames, ADamagedBlockLoadsWithinItsFieldsAndStoresTerminatedTexts) {
    // Texts without their NUL, counts and numbers far out of range.
    for (char* field :
         {g.pGeneralOption->AsmExtendName, g.pGeneralOption->CExtendName, g.pGeneralOption->DockFontName,
          g.pEditorOption->FontName, g.pWindowOption->View_Data_Area, g.pWorkPath->szWorkDir})
        std::memset(field, '\xB0', 256);
    std::memset(g.pCompileInfo->szUserToolPath, 'x', sizeof g.pCompileInfo->szUserToolPath);
    std::memset(g.pListTable->szWorkDir, 'y', sizeof g.pListTable->szWorkDir);
    // A negative count is taken as 0. One far above the capacity is cut down, and the checks after
    // OK ask for a result from 1 to 256.
    g.pListTable->nAsmKeyword = -7;
    g.pListTable->nCKeyword = 1 << 30;
    g.pListTable->nWorkDir = 99;
    g.pColorOption->EditorSchemeIndex = 1 << 30;
    g.pColorOption->PaneSchemeIndex = -3;
    g.pEditorOption->FontSize = -1;
    g.pWindowOption->LeftMargin = 99;
    g.pDebugOption->ShowListMemberStye = 77;
    *g.pOptionDialogState = {-1, 1 << 30};
    Open();
    // OK stores what the form made of the block, so the checks below see the limits applied on the
    // way: scheme numbers 2^30 and -3 become 4, and a left margin of 99 becomes 4 as well.
    Child<QPushButton>(form.get(), "Cmd_OK")->click();
    for (const char* field : {g.pGeneralOption->AsmExtendName, g.pGeneralOption->DockFontName,
                              g.pEditorOption->FontName, g.pWindowOption->View_Data_Area})
        EXPECT_NE(std::memchr(field, 0, 256), nullptr);
    EXPECT_EQ(g.pListTable->nAsmKeyword, 0);
    EXPECT_GT(g.pListTable->nCKeyword, 0);
    EXPECT_LE(g.pListTable->nCKeyword, 256);
    EXPECT_LE(g.pListTable->nWorkDir, 16);
    EXPECT_EQ(g.pColorOption->EditorSchemeIndex, 4);
    EXPECT_EQ(g.pColorOption->PaneSchemeIndex, 4);
    EXPECT_EQ(g.pWindowOption->LeftMargin, 4);

    // The compiler dialog reads the unterminated tool texts within their fields.
    std::unique_ptr<SingleFrameForm> dialog(MakeCompilerForm(&g, nullptr, window.hwnd()));
    dialog->LoadOptions();
    dialog->show();
    EXPECT_EQ(Child<QLineEdit>(dialog.get(), "Txt_Compiler")->text().size(), 255);
    Child<QRadioButton>(dialog.get(), "Rad_Compiler_0")->click();
    EXPECT_TRUE(dialog->Commit());
    for (const auto& field : g.pCompileInfo->szUserToolPath)
        EXPECT_EQ(kiv::FieldText(field), std::string(255, 'x'));
}

TEST_F(Frames, ClickingThePreviewPicksTheElement) {
    Open();
    Show(2, "TView_Color", 0);
    OptionFrame* f = Frame("TFrame_Color_1");
    auto* list = Child<kiv::ui::TreeList>(f, "TView_Element");
    QWidget* preview = Child<QWidget>(f, "Grd_Editor");
    // Cells are 9 pixels wide and 14 high, and each click goes near the middle of one: {14, 4}
    // gives x = 14*9+4 = 130 and y = 4*14+7 = 63. It shares row 4 with {1, 4} yet picks another
    // element, so the choice goes by column as well as row.
    struct Case {
        QPoint cell;
        const char* element;
    } cases[] = {
        {{1, 4}, "关键字"}, {{14, 4}, "变量"}, {{3, 8}, "断点"}, {{2, 0}, "注释"}, {{5, 14}, "变量"}};
    for (const Case& c : cases) {
        QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(c.cell.x() * 9 + 4, c.cell.y() * 14 + 7));
        EXPECT_EQ(list->FocusedNode()->text(0), QString::fromUtf8(c.element))
            << c.cell.x() << "," << c.cell.y();
    }
    OptionFrame* pane = Frame("TFrame_Color_2");
    auto* paneList = Child<kiv::ui::TreeList>(pane, "TView_Element");
    // In the pane, x = 10 on the first row falls in the address column, while x = 100 lies right
    // of it on row 4, the PC line.
    QTest::mouseClick(Child<QWidget>(pane, "Grd_Editor"), Qt::LeftButton, {}, QPoint(10, 7));
    EXPECT_EQ(paneList->FocusedNode()->text(0), QString::fromUtf8("地址栏"));
    QTest::mouseClick(Child<QWidget>(pane, "Grd_Editor"), Qt::LeftButton, {}, QPoint(100, 4 * 14 + 7));
    EXPECT_EQ(paneList->FocusedNode()->text(0), QString::fromUtf8("PC"));
}

// The margin sample draws the marks shown as "标记" in the margin: merged into
// one column, or one column each when expanded.
TEST_F(Frames, TheMarginSampleDrawsTheMarks) {
    Open();
    Show(1, "TView_Style", 0);
    OptionFrame* f = Frame("TFrame_WindowStyle_1");
    // Switches the marks and line numbers on and gives the last three marks style 1, which puts
    // them in the margin. For the valid address it is style 0 that does so, set after the loop.
    for (const char* p :
         {"_View_ValidAddr", "_View_ProgramCount", "_View_BreakPoint", "_View_BookMark", "_View_LineNumber",
          "_View_ProgramCountStyle", "_View_BreakPointStyle", "_View_BookMarkStyle"})
        f->SetValue(p, 1);
    f->SetValue("_View_ValidAddrStyle", 0);
    auto* preview = Child<QWidget>(f, "Grd_Editor");
    const QColor pc(250, 210, 40), breakPoint(220, 30, 30), bookMark(60, 170, 220), code(40, 160, 60);
    // Which of the colours a row's margin (from x to x + w) shows.
    auto shows = [preview](int row, int x, int w, const QColor& colour) {
        // Grabbed anew on each call, because properties change in between. A row is 14 pixels
        // high, so row 4 covers y 56 to 69, and one matching pixel in the strip is enough.
        const QImage image = preview->grab().toImage();
        for (int y = row * 14; y < row * 14 + 14; ++y)
            for (int i = x; i < x + w; ++i)
                if (image.pixelColor(i, y) == colour) return true;
        return false;
    };
    // The margin starts right of the line numbers, and their width depends on the font, so it is
    // measured with three digits between spaces instead of being fixed.
    const int numbers = QFontMetrics(preview->font()).horizontalAdvance(" 000 ");
    // Merged, the marks share one strip of 20 pixels. Row 4 carries three marks, as the expanded
    // view below shows, and here the PC colour must be visible. Row 1 has no code mark in the
    // first 80 pixels.
    f->SetValue("_View_GutterStyle", 0);
    EXPECT_TRUE(shows(4, numbers, 20, pc));
    EXPECT_TRUE(shows(5, numbers, 20, breakPoint));
    EXPECT_TRUE(shows(3, numbers, 20, bookMark));
    EXPECT_TRUE(shows(6, numbers, 20, code));
    EXPECT_FALSE(shows(1, 0, 80, code));
    // Expanded, the columns are 20 pixels each: bookmark, breakpoint and then PC. The mark for
    // valid code shares the third column with the PC, starting at numbers + 40.
    f->SetValue("_View_GutterStyle", 1);
    EXPECT_TRUE(shows(4, numbers, 20, bookMark));
    EXPECT_TRUE(shows(4, numbers + 20, 20, breakPoint));
    EXPECT_TRUE(shows(4, numbers + 40, 20, pc));
    EXPECT_TRUE(shows(6, numbers + 40, 20, code));
    // As bands, the marks colour their lines and leave the margin alone.
    for (const char* p : {"_View_ProgramCountStyle", "_View_BreakPointStyle", "_View_BookMarkStyle"})
        f->SetValue(p, 0);
    // Row 4 no longer shows the PC colour in the margin, while the valid-address mark, whose style
    // was not changed, remains on row 6.
    EXPECT_FALSE(shows(4, numbers, 20, pc));
    EXPECT_TRUE(shows(6, numbers, 20, code));
}

TEST_F(Frames, SamplesFollowTheWindowStyleChoices) {
    Open();
    auto sample = [this](const char* frame) { return Child<QTreeWidget>(Frame(frame), "TView_Sample"); };
    OptionFrame* memory = Frame("TFrame_WindowStyle_4");
    memory->SetValue("_View_Data_Format", 1);
    // Rows begin at multiples of 16, so a start address of 0x1234 is shown from 001230. Format 1
    // writes the values in groups of four digits.
    memory->SetValue("_View_Data_StartAddr", 0x1234);
    EXPECT_EQ(sample("TFrame_WindowStyle_4")->topLevelItem(0)->text(0), QString("001230"));
    EXPECT_TRUE(sample("TFrame_WindowStyle_4")->topLevelItem(0)->text(1).startsWith("FFFF FFFF"));
    Frame("TFrame_WindowStyle_8")->SetValue("_View_Scaffold_DisplayModel", 2);
    EXPECT_EQ(sample("TFrame_WindowStyle_8")->topLevelItem(0)->text(0), QString("BLINK (LED)"));
    // The flag runs against its name: 1 shows the sample collapsed, 0 expanded.
    Frame("TFrame_WindowStyle_3")->SetValue("_View_Message_Expend", 1);
    EXPECT_FALSE(sample("TFrame_WindowStyle_3")->topLevelItem(0)->isExpanded());
    Frame("TFrame_WindowStyle_3")->SetValue("_View_Message_Expend", 0);
    EXPECT_TRUE(sample("TFrame_WindowStyle_3")->topLevelItem(0)->isExpanded());
    Frame("TFrame_WindowStyle_7")->SetValue("_View_Disasm_DisplayModel", 1);
    EXPECT_EQ(sample("TFrame_WindowStyle_7")->topLevelItemCount(), 5);
    Frame("TFrame_WindowStyle_6")->SetValue("_View_REG_DisplayModel", 0);
    EXPECT_EQ(sample("TFrame_WindowStyle_6")->topLevelItemCount(), 9);
}

TEST_F(Frames, CompilerButtonsAskThroughTheInteractionService) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction scope(script);
    const std::string folder = fs::path(::testing::TempDir()).string() + "/kiv-prefpanel-inc";
    fs::create_directories(folder);
    std::unique_ptr<SingleFrameForm> dialog(MakeCompilerForm(&g, nullptr, window.hwnd()));
    dialog->LoadOptions();
    dialog->show();
    Child<QRadioButton>(dialog.get(), "Rad_Compiler_2")->click();
    script.AnswerFiles({"/opt/keil/BIN/C51.EXE"});
    Child<QPushButton>(dialog.get(), "Cmd_Compiler_C")->click();
    script.AnswerFolder(folder);
    Child<QPushButton>(dialog.get(), "Cmd_Compiler_Inc")->click();
    Child<QPushButton>(dialog.get(), "Cmd_Compiler_Lib")->click(); // cancelled: the edit keeps its text
    EXPECT_EQ(Child<QLineEdit>(dialog.get(), "Txt_Compiler_C")->text(), QString("/opt/keil/BIN/C51.EXE"));
    EXPECT_EQ(Child<QLineEdit>(dialog.get(), "Txt_Compiler_Inc")->text().toStdString(), folder);
    // Three clicks leave three records in order, the cancelled one included. The file request
    // carries its folder and filter; the folder requests carry their prompt as GBK text and the
    // starting folder in caption.
    const auto& r = script.requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].file.initialFolder, kiv::HomeDir()); // the test's home has no desktop
    EXPECT_NE(r[0].file.filter.find("*.Exe"), std::string::npos);
    EXPECT_EQ(r[1].text, kiv::ui::ToGbk(QString::fromUtf8("请选择路径")));
    EXPECT_EQ(r[2].caption, folder); // the next folder button starts at the last choice
    EXPECT_TRUE(Child<QPushButton>(dialog.get(), "Cmd_Apply")->isEnabled());
}

TEST_F(Frames, TheSfrSampleShowsTheChosenDevice) {
    // The table is filled before Open, so that the sample is built from it. device is local and
    // ends before TearDown, so the table is emptied again at the end of the test.
    SfrDevice device;
    *g.pSfrTable = device.Table();
    Open();
    OptionFrame* f = Frame("TFrame_WindowStyle_5");
    auto* tree = Child<QTreeWidget>(f, "TView_Sample");
    ASSERT_EQ(tree->topLevelItemCount(), 2); // PORT, TIMER
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QString("PORT"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2); // P1, P3
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->child(0)->text(0), QString("P1.0"));
    f->SetValue("_View_SFR_DisplayModel", 0);
    // Model 0 also shows two rows at the top, so the count alone would not tell the views apart;
    // the address column, 89H in the second row, is checked as well.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(2), QString("89H"));
    // No device: the sample is empty and the two options still load and store.
    *g.pSfrTable = {nullptr, -5, nullptr, 1 << 30, nullptr, 7};
    // The table now pairs null pointers with counts of -5, 2^30 and 7, so a loop going by the
    // counts alone would read through null. Reloading also drops the unsaved model 0 and takes 1
    // from the block, which StoreOptions writes back.
    f->LoadOptions(&g);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    f->StoreOptions();
    EXPECT_EQ(g.pWindowOption->View_SFR_DisplayModel, 1);
    *g.pSfrTable = {};
}

// ---- layout ---------------------------------------------------------------------------

// Every page of the three dialogs, at their own size: each control whole, none over another.
TEST_F(Frames, EveryPageShowsEveryControlWhole) {
    kiv::ui::InstallFontSubstitutes(); // as the program has them
    Open();
    Child<QPushButton>(form.get(), "Cmd_Default")->click(); // whatever earlier tests stored
    // Problems are collected as text over all pages and dialogs and compared once at the end, so a
    // single run lists them all.
    std::string report;
    auto* pages = Child<QTabWidget>(form.get(), "MainPage");
    // Indexed by page, so the names must stand in the order of the tabs, and a sixth tab would
    // need an entry here.
    const char* trees[] = {"TView_General", "TView_Style", "TView_Color", "TView_Editor", "TView_Debug"};
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        auto* tree = Child<kiv::ui::TreeList>(form.get(), trees[p]);
        for (int n = 0; n < tree->topLevelItemCount(); ++n) {
            tree->SetFocusedNode(tree->topLevelItem(n));
            report += kiv::test::CheckPageAndTabs(form.get(), "prefpanel",
                                                  QString("options-%1-%2").arg(p + 1).arg(n + 1), {},
                                                  pages->widget(p));
        }
    }
    for (auto make : {&MakeCompilerForm, &MakeWorkDirForm}) {
        std::unique_ptr<SingleFrameForm> dialog(make(&g, nullptr, window.hwnd()));
        dialog->LoadOptions();
        dialog->show();
        report += kiv::test::CheckPageAndTabs(dialog.get(), "prefpanel", dialog->objectName());
    }
    EXPECT_EQ(report, "");
}

// ---- screenshots ----------------------------------------------------------------------------

TEST_F(Frames, ScreenshotsOfThePagesAndDialogs) {
    g.pColorOption->EditorSchemeIndex = 2; // "黄昏"
    std::strcpy(g.pWindowOption->View_Data_Area, "DATA");
    Open();
    form->resize(793, 501);
    struct Shot {
        int page;
        const char* tree;
        int node;
        const char* file;
    } shots[] = {{0, "TView_General", 2, "general-asm.png"},
                 {1, "TView_Style", 0, "window-style.png"},
                 {2, "TView_Color", 0, "colour-dusk.png"},
                 {3, "TView_Editor", 3, "editor.png"},
                 {4, "TView_Debug", 0, "debug.png"},
                 {1, "TView_Style", 2, "window-style-memory.png"},
                 {0, "TView_General", 1, "general-workdir.png"}};
    for (const Shot& s : shots) {
        Show(s.page, s.tree, s.node);
        const QImage shot = form->grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString((Artifacts() / s.file).string())));
    }
    ExpectChineseDrawable(form.get());
    // The colour preview draws the "黄昏" table: sample a cell right of each line's text.
    Show(2, "TView_Color", 0);
    QWidget* preview = Child<QWidget>(Frame("TFrame_Color_1"), "Grd_Editor");
    const QImage image = preview->grab().toImage();
    // All seventeen lines are in view.
    EXPECT_EQ(preview->visibleRegion().boundingRect().height(), preview->height());
    EXPECT_GE(preview->height(), 17 * 14);
    const auto& dusk = kEditorSchemes[2];
    // Each entry pairs a row with the scheme colour expected there. Column 39 is sampled, at x =
    // 39*9+4 = 355; for row 8, y is 8*14+7 = 119, and the colour must be dusk[23].
    struct Pixel {
        int row;
        COLORREF expected;
    } pixels[] = {{3, dusk[1]},   {8, dusk[23]},  {11, dusk[25]},
                  {13, dusk[27]}, {14, dusk[28]}, {15, dusk[15]}};
    for (const Pixel& p : pixels) {
        const QColor c = image.pixelColor(39 * 9 + 4, p.row * 14 + 7);
        EXPECT_EQ(kiv::ui::FromQColor(c), p.expected) << "row " << p.row;
    }
    // The keyword "unsigned" on row 4 is drawn in the keyword colour somewhere.
    EXPECT_GT(kiv::test::CountPixels(image, QRect(0, 4 * 14, 8 * 9, 14),
                                     [&](QColor c) { return kiv::ui::FromQColor(c) == dusk[4]; }),
              0);

    for (auto make : {&MakeCompilerForm, &MakeWorkDirForm}) {
        std::unique_ptr<SingleFrameForm> dialog(make(&g, nullptr, window.hwnd()));
        dialog->LoadOptions();
        dialog->show();
        QApplication::processEvents();
        ExpectChineseDrawable(dialog.get());
        // The file is named after the dialog's object name, so the two dialogs need different
        // names to avoid overwriting each other's picture.
        const QString name = dialog->objectName() + ".png";
        EXPECT_TRUE(dialog->grab().toImage().save(
            QString::fromStdString((Artifacts() / name.toStdString()).string())));
    }
}

} // namespace
} // namespace kiv::options
