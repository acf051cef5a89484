/*
 * Drives the free host helper functions against a fake main frame that owns real shared buffers. A
 * helper asks the registered window for the shared block with UM_GET_GLOBALDATA and reads or
 * changes a field there; with no window or no reply it falls back to a fixed default. The tests
 * cover both paths, then the order of the commands sent to the frame. The last test sends message
 * boxes and file dialogs to a scripted service instead of a screen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "platform/core/MessageBus.h"
#include "platform/core/ScriptedInteraction.h"
#include "shared/HostHelpers.h"

namespace {

// A stand-in main frame answering UM_GET_GLOBALDATA and recording commands.
struct Frame {
    GLOBALDATA g{};
    bool answer = true;
    std::vector<std::pair<UINT, WPARAM>> received;
    // Stays -1 until UM_CLEAN_TERMINATE arrives, so a 0 here was really read during the message.
    std::int32_t stopSeenDuringTerminate = -1;
    kiv::MessageWindow window;

    Frame() {
        kiv::AllocateSharedBuffers(g);
        // The handler keeps this, so a Frame has to stay where it was built. LPARAM holds the
        // address of the caller's pointer; with answer off the pointer is left as it was and the
        // result is still 0.
        window.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            received.emplace_back(m, w);
            if (m == UM_GET_GLOBALDATA && answer) *reinterpret_cast<GLOBALDATA**>(l) = &g;
            if (m == UM_CLEAN_TERMINATE) stopSeenDuringTerminate = g.pSystemState->bStopRequest;
            return 0;
        });
        SetMainFrameWindow(window.hwnd());
    }
    ~Frame() {
        // Unregisters before the buffers go, so a later helper call cannot be handed a freed
        // block.
        SetMainFrameWindow(0);
        kiv::FreeSharedBuffers(g);
    }
};

void ExpectDefaults() {
    // 77 and "untouched" are markers: without a block, the output arguments must keep what the
    // caller put in them.
    long bank = 77;
    char face[256] = "untouched";
    EXPECT_EQ(CustomGetGlobalData(), nullptr);
    EXPECT_EQ(CustomGetMessageHandle(), 0u);
    EXPECT_EQ(CustomGetSearchHandle(), 0u);
    EXPECT_EQ(CustomGetWatchHandle(7), 0u);
    EXPECT_EQ(CustomGetMessageLayer(), 0);
    EXPECT_EQ(GetCurrentPc(bank), -1);
    EXPECT_EQ(bank, 77);
    EXPECT_EQ(GetDockFontInfo(face), 16);
    EXPECT_STREQ(face, "untouched");
    EXPECT_EQ(IsSaveBreakPointer(), 1);
    EXPECT_EQ(IsSaveBookMark(), 1);
    EXPECT_EQ(IsSaveWatchVariableData(), 1);
    EXPECT_EQ(IsOpenLastProjectAction(), 0);
    EXPECT_EQ(CustomGetValueModel(), 0);
    EXPECT_EQ(CustomGetValueDisplayMode(), 0);
}

TEST(HostHelpers, DefaultsWithoutAFrameOrWithoutAnAnswer) {
    SetMainFrameWindow(0);
    ExpectDefaults();
    CleanTerminate(1); // nothing to tell, nothing breaks
    KeyF5RefreshWnd();
    Frame frame;
    // The window now exists but gives no block, which must look the same as having no window.
    frame.answer = false;
    ExpectDefaults();
}

TEST(HostHelpers, AccessorsReadTheBlockOnEveryCall) {
    Frame frame;
    GLOBALDATA& g = frame.g;
    _PaneTable& panes = *g.pPaneTable;
    panes.hMessageWnd = 11;
    panes.hSearchWnd = 12;
    for (int i = 0; i < 5; ++i)
        panes.hWatchWnd[i] = 20 + i;
    g.pSystemState->nMessageLayer = 1;
    g.pSystemState->nPcBank = 2;
    g.pSystemState->nPcAddress = 0x1234;
    std::strcpy(g.pGeneralOption->DockFontName, "Mono");
    g.pGeneralOption->DockFontSize = 9;
    g.pGeneralOption->SaveBookMark = 0;
    g.pGeneralOption->OpenLastProjectAction = 1;
    g.pGeneralOption->ValueModel = 2;
    g.pGeneralOption->HexDisplay = 1;

    EXPECT_EQ(CustomGetGlobalData(), &g);
    EXPECT_EQ(CustomGetMessageHandle(), 11u);
    EXPECT_EQ(CustomGetSearchHandle(), 12u);
    // Five panes hold 20 to 24. A number outside 0 to 4, on either side, gets the last pane, so 7
    // and -1 both give 24.
    struct {
        int n;
        HWND h;
    } watches[] = {{0, 20}, {3, 23}, {4, 24}, {7, 24}, {-1, 24}};
    for (const auto& w : watches)
        EXPECT_EQ(CustomGetWatchHandle(w.n), w.h) << w.n;
    EXPECT_EQ(CustomGetMessageLayer(), 1);
    long bank = 0;
    EXPECT_EQ(GetCurrentPc(bank), 0x1234);
    EXPECT_EQ(bank, 2);
    char face[256];
    EXPECT_EQ(GetDockFontInfo(face), 9);
    EXPECT_STREQ(face, "Mono");
    EXPECT_EQ(IsSaveBookMark(), 0);
    EXPECT_EQ(IsOpenLastProjectAction(), 1);
    EXPECT_EQ(CustomGetValueModel(), 2);
    EXPECT_EQ(CustomGetValueDisplayMode(), 1);

    g.pGeneralOption->SaveBookMark = 1; // not cached
    EXPECT_EQ(IsSaveBookMark(), 1);
}

TEST(HostHelpers, HostCommands) {
    Frame frame;
    frame.received.clear();
    CleanTerminate(1);
    EXPECT_EQ(frame.stopSeenDuringTerminate, 0); // the message goes first
    EXPECT_EQ(frame.g.pSystemState->bStopRequest, 1);
    // The argument ends up in bStopRequest, so a second call with 0 takes the stop request back.
    CleanTerminate(0);
    EXPECT_EQ(frame.g.pSystemState->bStopRequest, 0);
    KeyF5RefreshWnd();
    std::vector<std::pair<UINT, WPARAM>> commands;
    // The helpers' own queries for the block are dropped, so the comparison does not depend on how
    // often they ask.
    for (const auto& r : frame.received)
        if (r.first != UM_GET_GLOBALDATA) commands.push_back(r);
    // Both terminate messages carry 0 although the calls passed 1 and 0: the argument does not
    // travel with the message.
    EXPECT_EQ(commands, (std::vector<std::pair<UINT, WPARAM>>{
                            {UM_CLEAN_TERMINATE, 0}, {UM_CLEAN_TERMINATE, 0}, {UM_KEY_F5_REFRESH_WND, 1}}));
}

std::string Texts(UINT id) {
    return id == 500 ? "cannot open \"%1\"" : "save?";
}

TEST(HostHelpers, MessageBoxesAndOpenDialogGoThroughTheService) {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction use(script);
    kiv::SetMessageTextFinder(&Texts);
    CustomErrorMessage1(0, 500, "a.kpf");
    script.AnswerMessage(IDCANCEL);
    EXPECT_EQ(CustomQuestionMessage(0, 501), IDCANCEL);
    CustomInfoMessage(0, 501);
    script.AnswerFiles({"/w/a.asm"});
    // The length 10 keeps the embedded nulls; without it the string would end after "Asm".
    EXPECT_EQ(GetOpenFile("Open", std::string("Asm\0*.asm\0", 10), "/w"), "/w/a.asm");
    EXPECT_EQ(GetOpenFile("Open", "", nullptr), ""); // cancelled
    // The finder is set apart from the script object, so it is reset by hand and does not reach
    // later tests.
    kiv::SetMessageTextFinder(nullptr);

    const auto& r = script.requests();
    // Three messages and two dialogs, in call order; the cancelled dialog is recorded too.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].text, "cannot open \"a.kpf\"");
    EXPECT_EQ(r[0].style & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(r[1].style & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(r[2].style & MB_ICONMASK, MB_ICONINFORMATION);
    EXPECT_EQ(r[3].file.initialFolder, "/w");
    EXPECT_FALSE(r[3].multiSelect);
}

} // namespace
