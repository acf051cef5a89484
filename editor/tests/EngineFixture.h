/*
 * Gives each test a fresh engine wired to a fake host, with helpers that drive it through the same
 * operate calls and the shared UNDORETURN record r. Load replaces the whole text and clears the
 * undo history, Op fills r with a range and runs one edit, and the remaining helpers read the
 * result.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/engine/EditBuffer.h"
#include "editor/tests/FakeHost.h"

// An engine with a fake host, and helpers to load and read its text.
class EngineTest : public ::testing::Test {
  protected:
    // host must stay declared before buf, so that the engine is built after its host is installed
    // and destroyed before it goes.
    FakeHost host;
    CEditBuffer buf;
    UNDORETURN r{};

    EngineTest() { buf.SetOperateParam(&r); }

    void Load(const std::string& text, int language = kLanguageOther, int tab = 4) {
        buf.SetLanguage(language);
        buf.SetTabSize(tab);
        // r also carries the edit ranges, so the caller's values are saved here and put back at
        // the end.
        UNDORETURN keep = r;
        r = {};
        buf.UpdateLine();
        int last = buf.GetLastLine();
        r.nStartLine = 0;
        r.nStartCol = 0;
        r.nEndLine = last;
        r.nEndCol = static_cast<int>(Line(last).size());
        buf.OperateDispatch(kOpDelete, "");
        r = {};
        if (!text.empty()) buf.OperateDispatch(kOpInsert, text);
        buf.ResetUndoHistory();
        buf.ReanalyseAllLines();
        r = keep;
    }
    std::string Line(int i) {
        std::string s;
        EXPECT_TRUE(buf.GetLineText(i, s)) << "line " << i;
        return s;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (int i = 0; i <= buf.GetLastLine(); ++i)
            out.push_back(Line(i));
        return out;
    }
    std::string Text() {
        std::string out;
        for (int i = 0; i <= buf.GetLastLine(); ++i)
            out += (i ? "\n" : "") + Line(i);
        return out;
    }
    std::uint16_t Word(int line) { return buf.GetLineInfo(line)->wStructState; }
    // A negative end defaults to the start, which gives an empty range for plain inserts.
    bool Op(int code, const std::string& text, int sl, int sc, int el = -1, int ec = -1, int column = 0) {
        r.nStartLine = sl;
        r.nStartCol = sc;
        r.nEndLine = el < 0 ? sl : el;
        r.nEndCol = ec < 0 ? sc : ec;
        r.bColumn = column;
        return buf.Operate(code, text.c_str());
    }
};
