/*
 * Tests write a file, open it as the active document, then send keys and read lines back. The
 * frame and view are looked up again on each call, so the helpers follow whichever document is
 * active. They therefore need a successful open first.
 */
#pragma once
// The editor's widget tests: a document area with the editor's template, a
// main window on the bus, the scripted user-interaction service, and a
// temporary folder for files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "editor/view/EditorDocument.h"
#include "editor/view/KivEditorView.h"
#include "editor/view/KivEditorWnd.h"
#include "editor/view/tests/EditorViewRig.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/DocumentArea.h"
#include "platform/core/ScriptedInteraction.h"

namespace kiv::editor::test {

class EditorWidgets : public ::testing::Test {
  protected:
    EditorRig rig;
    kiv::test::TempDir dir;
    kiv::ScriptedInteraction script;
    // Declaration order matters: script must exist before this refers to it, and area, declared
    // later, is destroyed while both still stand.
    kiv::ScopedInteraction scoped{script};
    kiv::ui::DocumentArea area;
    kiv::ui::DocTemplate* docTemplate;

    EditorWidgets() {
        docTemplate = area.AddDocTemplate(MakeEditorDocTemplate());
        area.resize(900, 560);
        area.show();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir / name;
        kiv::test::WriteFile(path, text);
        return path;
    }
    EditorDocument* Open(const std::string& path) {
        auto* doc = qobject_cast<EditorDocument*>(area.OpenDocumentFile(path));
        // A failed open and a document of another type both give null here; the test is marked
        // failed but runs on, so callers still receive the null.
        EXPECT_NE(doc, nullptr) << path;
        if (doc) {
            Frame()->showMaximized();
            // Handles the queued show and resize events, so that tests start with the maximised
            // layout.
            QApplication::processEvents();
        }
        return doc;
    }
    CKivEditorWnd* Frame() { return qobject_cast<CKivEditorWnd*>(area.ActiveFrame()); }
    CKivEditorView* View() { return qobject_cast<CKivEditorView*>(Frame()->GetActiveView()); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(View(), Qt::Key(key), mods);
    }
    std::string Line(int i) { return View()->GetLineText(i); }
};

} // namespace kiv::editor::test
