/*
 * Constructing a Host allocates the shared buffers, hooks up three message windows and publishes
 * the frame and the GLOBALDATA pointer; destroying it withdraws both before the buffers go. Lines
 * sent to the pane are collected in a vector that HasLine and CountText search and Dump prints,
 * while Msg builds the text to look for. Tree refreshes are only counted. SetTool and SetTime
 * prepare tool paths and file times for a test.
 */
#pragma once
// A host for the build engine's tests: a main frame answering
// UM_GET_GLOBALDATA, a message pane and a file tree that record what they
// receive, scripted message boxes, and a project in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "abi/Messages.h"
#include "abi/SharedBuffers.h"
#include "builder/KeilBuildCtrl.h"
#include "builder/KeilStrings.h"
#include "builder/tests/KeilTestProject.h"
#include "platform/core/Gbk.h"
#include "platform/testing/TestSupport.h"
#include "platform/core/MessageBus.h"
#include "platform/core/ScriptedInteraction.h"
#include "shared/HostHelpers.h"

namespace buildtest {

// One line as the pane received it. file and line are copied even when located is false, so check
// located before using them, as Dump does.
struct PaneLine {
    int level;
    std::string text; // without the trailing CR LF
    bool located;
    std::string file;
    int line;
};

// The text a report of string id with argument shows.
inline std::string Msg(unsigned id, const char* argument = "") {
    RegisterKivKeilStrings();
    char buf[1024];
    // The table text itself is the format, with at most one string argument; a text without a
    // placeholder ignores it. Results beyond 1023 bytes are cut.
    std::snprintf(buf, sizeof buf, KivKeilString(id), argument);
    return buf;
}

struct Host {
    GLOBALDATA g{};
    std::vector<PaneLine> lines;
    int treeRefreshes = 0;
    kiv::MessageWindow frame, pane, tree;
    // ui has to stand before scope, which is built from a reference to it and is destroyed first.
    kiv::ScriptedInteraction ui;
    kiv::ScopedInteraction scope{ui};

    Host() {
        // g starts zeroed, so the buffers must exist before pPaneTable is used below.
        kiv::AllocateSharedBuffers(g);
        frame.Register([this](UINT m, WPARAM, LPARAM l) -> LRESULT {
            // The answer travels through the pointer in LPARAM; the return value stays 0.
            if (m == UM_GET_GLOBALDATA) *reinterpret_cast<GLOBALDATA**>(l) = &g;
            return 0;
        });
        pane.Register([this](UINT m, WPARAM, LPARAM l) -> LRESULT {
            if (m != UM_ADD_MESSAGE_LINE) return 0;
            const auto* r = reinterpret_cast<const _MessageLineItem*>(l);
            // The length is bounded by the field, so a text that fills it without a terminator is
            // still read correctly.
            std::string text(r->szMessage, strnlen(r->szMessage, sizeof r->szMessage));
            EXPECT_GE(text.size(), 2u);
            if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
                text.resize(text.size() - 2);
            lines.push_back({r->nLevel, text, r->bHasLocation != 0,
                             std::string(r->szFile, strnlen(r->szFile, 256)), r->nLine});
            return 0;
        });
        tree.Register([this](UINT m, WPARAM, LPARAM) -> LRESULT {
            if (m == UM_REFRESH_TREE) ++treeRefreshes;
            return 0;
        });
        SetMainFrameWindow(frame.hwnd());
        g.pPaneTable->hMessageWnd = pane.hwnd();
        SetKeilGlobalData(&g);
    }
    ~Host() {
        // The global pointers are withdrawn first, so that nothing reaches g through them once its
        // buffers are freed.
        SetKeilGlobalData(nullptr);
        SetMainFrameWindow(0);
        kiv::FreeSharedBuffers(g);
    }
    // The window handlers hold this, and the global data pointer refers to g, so a copy would
    // leave them aimed at the old object.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    _CompileInfo& Tools() { return *g.pCompileInfo; }
    int StopRequest() { return g.pSystemState->bStopRequest; }

    bool HasLine(int level, const std::string& text) const {
        for (const PaneLine& l : lines)
            if (l.level == level && l.text == text) return true;
        return false;
    }
    // Unlike HasLine, this ignores the level and counts repeated lines.
    int CountText(const std::string& text) const {
        int n = 0;
        for (const PaneLine& l : lines)
            n += l.text == text;
        return n;
    }
    std::string Dump() const {
        std::string s;
        for (const PaneLine& l : lines)
            s += std::to_string(l.level) + (l.located ? " @" + l.file + ":" + std::to_string(l.line) : "") +
                 " " + kiv::GbkToUtf8(l.text) + "\n";
        return s;
    }
};

// The reference to an array of exactly 256 keeps sizeof correct; a longer path is cut to 255
// bytes.
inline void SetTool(char (&field)[256], const std::string& path) {
    std::snprintf(field, sizeof field, "%s", path.c_str());
}

// A negative number puts the time in the past. The file must already exist, otherwise
// last_write_time throws.
inline void SetTime(const std::string& path, int secondsFromNow) {
    namespace fs = std::filesystem;
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
}

} // namespace buildtest
