// Shows MAIN.ASM in an editor frame, for a look under a real X server; list
// members open after a short pause in typing a word.
#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <filesystem>

#include "editor/view/EditorDocument.h"
#include "editor/view/KivEditorView.h"
#include "editor/view/KivEditorWnd.h"
#include "editor/view/tests/EditorViewRig.h"
#include "platform/ui/DocumentArea.h"

// Runs the editor against an EditorRig instead of a real main frame: it writes the sample source
// to a temporary folder, opens it in a document area and marks its code lines. The rig is declared
// before the window, so at exit the window goes first, while the parameter block still exists.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kiv::editor::test::EditorRig rig;
    const std::string dir = std::filesystem::temp_directory_path() / "kiv-editor-demo";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/MAIN.ASM";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs(kiv::editor::test::kMainAsm, f);
        std::fclose(f);
    }
    // The rig looks paths up by their exact text, so this key is the same string that is opened
    // below.
    rig.languages[path] = 0x10001;
    _DebugOption& d = *rig.fake.block.pDebugOption;
    d.ShowListMember = 1, d.ShowListMemberStye = 2, d.ShowListMemberSelect = 1, d.ListMemberTime = 2;
    QMainWindow window;
    auto* area = new kiv::ui::DocumentArea;
    window.setCentralWidget(area);
    area->AddDocTemplate(kiv::editor::MakeEditorDocTemplate());
    window.resize(1000, 600);
    window.show();
    auto* doc = qobject_cast<kiv::editor::EditorDocument*>(area->OpenDocumentFile(path));
    if (!doc) return 1;
    // The marks are set on lines of the loaded buffer, so this has to follow the open.
    kiv::editor::test::MarkMainAsm(doc->EditorDoc().Engine());
    doc->EditorDoc().ProduceVarTable(path, false);
    area->ActiveFrame()->showMaximized();
    if (auto* v = qobject_cast<kiv::editor::CKivEditorView*>(area->ActiveView())) {
        v->CreateNewFont();
        v->setFocus();
    }
    return app.exec();
}
