#pragma once
// A main window on the message bus for the editor's widgets: answers 1233
// with the parameter block of a FakeHost, the source-group question and the
// project-folder question, records every message, and stands in for the
// driver's GetBreakPoint. Sample sources for screenshots and the demo.
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "editor/engine/LineState.h"
#include "editor/marks/MarkLists.h"
#include "editor/tests/FakeHost.h"
#include "editor/view/EditorDocument.h"
#include "platform/core/Gbk.h"
#include "platform/ui/WidgetWindow.h"
#include "platform/core/MessagePump.h"
#include "shared/HostHelpers.h"

namespace kiv::editor::test {

// The parameters are kept as raw numbers. Where one carried a pointer, the record does not keep
// its target alive, so a test should not follow it later.
struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The driver's breakpoint answers by code address.
inline std::map<int, int>& DriverBreakpoints() {
    static std::map<int, int> answers;
    return answers;
}

// The driver exports the view calls, by name and address, in order.
inline std::vector<std::pair<std::string, int>>& DriverCalls() {
    static std::vector<std::pair<std::string, int>> calls;
    return calls;
}

class RigHost : public BusEditorHost {
  public:
    // When true long loops pump the window at every step, not every 20 ms.
    bool pumpEveryStep = false;
    // The stop flag is new for each call, so nothing carries over from one step to the next; a
    // true result from the pump is reported as Escape.
    PumpResult PumpOneMessage() override {
        if (!pumpEveryStep) return BusEditorHost::PumpOneMessage();
        std::atomic<int> stop{0};
        return kiv::PumpWaitingMessages(&stop) ? PumpResult::Escape : PumpResult::Idle;
    }
    // When false the driver has none of the exports (a driver without them).
    bool hasExports = true;
    // When true the loaded driver module answers (end-to-end tests).
    bool realDriver = false;
    std::int32_t CallExport(std::uint32_t module, const char* name,
                            const std::function<std::int32_t(void*)>& call) override {
        if (realDriver) return BusEditorHost::CallExport(module, name, call);
        if (!hasExports) return 0;
        using Fn = std::int32_t (*)(GLOBALDATA*, std::int32_t, std::int32_t);
        using SetFn = std::int32_t (*)(GLOBALDATA*, std::int32_t, std::int32_t, std::int32_t);
        if (std::strcmp(name, "GetBreakPoint") == 0) {
            Fn fn = [](GLOBALDATA*, std::int32_t, std::int32_t address) -> std::int32_t {
                // Uses find, so that asking about an address does not add an entry for it.
                auto it = DriverBreakpoints().find(address);
                return it == DriverBreakpoints().end() ? 0 : it->second;
            };
            return call(reinterpret_cast<void*>(fn));
        }
        if (std::strcmp(name, "SetBreakPoint") == 0) {
            SetFn fn = [](GLOBALDATA*, std::int32_t, std::int32_t address,
                          std::int32_t mode) -> std::int32_t {
                // Logged before the mode is looked at, so a call that changes nothing is still
                // counted. The mode itself is not logged.
                DriverCalls().push_back({"SetBreakPoint", address});
                // An address not seen before starts at 0 here. An entry left at 0 reads the same
                // as a missing one in GetBreakPoint.
                int& state = DriverBreakpoints()[address];
                // Mode 0 toggles: 0 becomes 1, while 1 or 2 becomes 0. Mode 2 swaps 1 and 2 and
                // leaves 0 alone. Other modes leave the state as it is.
                if (mode == 0) state = state ? 0 : 1;
                if (mode == 2 && state) state = state == 1 ? 2 : 1;
                return 1;
            };
            return call(reinterpret_cast<void*>(fn));
        }
        if (std::strcmp(name, "Cmd_NewPC") == 0) {
            Fn fn = [](GLOBALDATA*, std::int32_t, std::int32_t address) -> std::int32_t {
                DriverCalls().push_back({"Cmd_NewPC", address});
                return 1;
            };
            return call(reinterpret_cast<void*>(fn));
        }
        if (std::strcmp(name, "Cmd_Here") == 0) {
            Fn fn = [](GLOBALDATA*, std::int32_t, std::int32_t address) -> std::int32_t {
                DriverCalls().push_back({"Cmd_Here", address});
                return 1;
            };
            return call(reinterpret_cast<void*>(fn));
        }
        return 0;
    }
};

// The handlers capture this and the block points at members, so a rig must stay where it was
// built. The parameter block's owner is declared first and therefore destroyed last.
class EditorRig {
  public:
    FakeHost fake; // owns the parameter block
    RigHost host;
    kiv::ui::MessageWindow mainWindow;
    std::vector<Message> messages;
    std::map<std::string, std::uint32_t> languages;
    // The project's system folder (UM_GET_PROJECT_SYS_PATH).
    std::string projectSysPath;
    // The project file tree: answers UM_CALC_EXPRESS with values by word.
    kiv::ui::MessageWindow fileTree;
    std::map<std::string, std::string> values;
    // Filled in call order, including words that have no entry in values.
    std::vector<std::pair<int, std::string>> evaluated; // code, word
    // The project's bookmark and breakpoint lists.
    CBookMarkList bookmarks;
    CBreakPointList breakpoints;

    // The handler is registered and the main window set before FetchParameterBlock, so a request
    // for the block finds an answer. Options set here are only defaults; tests overwrite them
    // through fake.block.
    EditorRig() {
        mainWindow.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // Recorded before any answer is given, so messages the rig does not handle are counted
            // too.
            messages.push_back({m, w, l});
            if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &fake.block;
            // The path comes in through wParam and the answer goes out through lParam; a path
            // missing from the map gets 0x1FFFF.
            if (m == UM_GET_LANGUAGE_IN_SOURCE_GROUP) {
                auto it = languages.find(reinterpret_cast<const char*>(w));
                *reinterpret_cast<std::uint32_t*>(l) = it == languages.end() ? 0x1FFFFu : it->second;
            }
            // Here wParam is the destination, and the sender must provide 256 bytes.
            if (m == UM_GET_PROJECT_SYS_PATH)
                kiv::GbkCopyToField(reinterpret_cast<char*>(w), 256, projectSysPath);
            return 0;
        });
        fileTree.Register([this](UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m != UM_CALC_EXPRESS || !l) return 0;
            char* buffer = reinterpret_cast<char*>(l);
            // The buffer is both question and answer, so the word is copied out before the reply
            // overwrites it. An unknown word is answered with an empty string.
            const std::string word = kiv::FieldText(buffer, 256);
            evaluated.push_back({int(w), word});
            auto it = values.find(word);
            kiv::GbkCopyToField(buffer, 256, it == values.end() ? std::string() : it->second);
            return 0;
        });
        fake.block.pPaneTable->hWorkspace2Wnd = fileTree.hwnd();
        fake.block.pPaneTable->pBookMarkList = &bookmarks;
        fake.block.pPaneTable->pBreakPointList = &breakpoints;
        SetMainFrameWindow(mainWindow.hwnd());
        SetEditorHost(&host);
        // Drops a pointer left from before, so that the block fetched next is this rig's.
        SetGlobalData(nullptr);
        FetchParameterBlock();
        GLOBALDATA& b = fake.block;
        SetWordTable(b.pListTable, WordTableKind::Assembler,
                     {"MOV", "A", "R0", "DJNZ", "SJMP", "CPL", "ORG", "END", "CSEG", "ACALL", "RET", "LJMP"});
        SetWordTable(b.pListTable, WordTableKind::C,
                     {"int", "void", "while", "if", "char", "return", "unsigned"});
        SetWordTable(b.pListTable, WordTableKind::Preprocessor, {"define", "include"});
        std::strcpy(b.pEditorOption->FontName, "DejaVu Sans Mono");
        b.pEditorOption->FontSize = 11;
        b.pEditorOption->MaxEditLine = 2048;
        b.pEditorOption->StructView_C = 1;
        b.pWindowOption->View_LineNumber = 1;
        b.pWindowOption->View_BookMark = 1;
        b.pWindowOption->View_BookMarkStyle = 1;
        b.pWindowOption->View_BreakPoint = 1;
        b.pWindowOption->View_BreakPointStyle = 0; // breakpoint lines coloured
        b.pWindowOption->View_ValidAddr = 1;
        b.pWindowOption->View_ValidAddrStyle = 1; // "%06X" addresses
        b.pWindowOption->View_ProgramCount = 1;
        b.pWindowOption->View_ProgramCountStyle = 1; // execution icon too
        b.pWindowOption->View_GutterStyle = 1;
        b.pWindowOption->LeftMargin = 0;
        _ColorOption& c = *b.pColorOption;
        c.ColorText = 1;
        // Colours are COLORREF values with red in the lowest byte: 0xFF0000 is pure blue, and
        // 0x2020C0 is red 0xC0, green 0x20, blue 0x20.
        c.Text_BG = 0xFFFFFF;
        c.Comment_FG = 0x008000, c.Comment_BG = 0xFFFFFF;
        c.KeyWord_FG = 0xFF0000, c.KeyWord_BG = 0xFFFFFF;
        c.Variable_FG = 0x000000, c.Variable_BG = 0xFFFFFF;
        c.Operate_FG = 0x000080, c.Operate_BG = 0xFFFFFF;
        c.String_FG = 0x808000, c.String_BG = 0xFFFFFF;
        c.Number_FG = 0x800080, c.Number_BG = 0xFFFFFF;
        c.PreProcess_FG = 0x808080, c.PreProcess_BG = 0xFFFFFF;
        c.SelectText_FG = 0xFFFFFF, c.SelectText_BG = 0x800000;
        c.Break_FG = 0xFFFFFF, c.Break_BG = 0x2020C0;
        c.BookMark_FG = 0x000000, c.BookMark_BG = 0x00FFFF;
        c.PC_FG = 0xFFFFFF, c.PC_BG = 0x008000;
        c.ErrorLine_FG = 0xFFFFFF, c.ErrorLine_BG = 0x0000FF;
        c.ActivateLine = 0xE0FFFF;
        b.pSystemState->hDriver = 1;
        b.pSystemState->nPcBank = 0;
        // In MAIN.ASM this is the DELAY line, the seventh. The breakpoint set below at 0x0003
        // falls on the line before it, SJMP.
        b.pSystemState->nPcAddress = 0x0005;
        b.pDebugState->bSourceDebug = 1;
        DriverBreakpoints() = {{0x0003, 1}};
        DriverCalls().clear();
    }
    // Runs before the members are destroyed, so the block and the editor's globals let go of the
    // lists, window and host while these still exist.
    ~EditorRig() {
        fake.block.pPaneTable->pBookMarkList = nullptr;
        fake.block.pPaneTable->pBreakPointList = nullptr;
        SetMainFrameWindow(0);
        SetEditorHost(nullptr);
        SetGlobalData(nullptr);
    }
    // Counts since construction or since the test last cleared messages, whatever the parameters
    // were.
    int Count(UINT msg) const {
        int n = 0;
        for (const Message& m : messages)
            n += m.msg == msg;
        return n;
    }
};

// MAIN.ASM with a Chinese comment ("主程序：闪烁 P1.0").
inline const char* kMainAsm = "; \xD6\xF7\xB3\xCC\xD0\xF2\xA3\xBA\xC9\xC1\xCB\xB8 P1.0\r\n"
                              "$NOMOD51\r\n"
                              "\t\tORG\t0000H\r\n"
                              "MAIN:\tCPL\tP1.0\t\t; \xC7\xD0\xBB\xBB LED\r\n"
                              "\t\tACALL\tDELAY\r\n"
                              "\t\tSJMP\tMAIN\r\n"
                              "DELAY:\tMOV\tR0,#0FFH\r\n"
                              "LOOP:\tDJNZ\tR0,LOOP\r\n"
                              "\t\tRET\r\n"
                              "\t\tEND\r\n";
// Code addresses of MAIN.ASM's lines (-1: no code).
inline const int kMainAsmAddresses[] = {-1, -1, -1, 0x0000, 0x0002, 0x0003, 0x0005, 0x0007, 0x0009, -1};

// Tests address these lines by number, so an added line shifts them. The space after the last hex
// escape is needed: without it the escape would also take in the "de" of "delay".
inline const char* kBlinkC = "#include <reg51.h>\r\n"
                             "/* \xD1\xD3\xCA\xB1 delay */\r\n"
                             "void delay(unsigned int n)\r\n"
                             "{\r\n"
                             "    while (n--) {\r\n"
                             "        if (n == 3) { P1 = 0x55; }\r\n"
                             "    }\r\n"
                             "}\r\n";

// Puts the code marks of MAIN.ASM on the document's lines, and a bookmark.
inline void MarkMainAsm(CEditBuffer& buf) {
    // The index is the zero-based line: entry 3 gives MAIN address 0x0000 and entry 6 gives DELAY
    // 0x0005. The test is for negative values because 0 is a real address. Lines the buffer does
    // not have are skipped.
    for (int i = 0; i < int(std::size(kMainAsmAddresses)); ++i)
        if (EDITLINEINFO* r = buf.GetLineInfo(i); r && kMainAsmAddresses[i] >= 0) {
            // Added with OR, so marks already on the line stay.
            r->wMarkState |= HasCode;
            r->nAddress = std::uint32_t(kMainAsmAddresses[i]);
            r->nBank = 0;
        }
    if (EDITLINEINFO* r = buf.GetLineInfo(3)) r->wMarkState |= HasBookmark;
}

} // namespace kiv::editor::test
