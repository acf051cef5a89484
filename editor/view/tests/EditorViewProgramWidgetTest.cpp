// A program built by the system's own assembler and linker, converted into
// a debug table by the build engine: the editor shows the code addresses of
// its lines and the execution mark on the program counter's line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <filesystem>
#include <memory>

#include "builder/KeilOmfConvert.h"
#include "builder/tests/OmfFixtures.h"
#include "builder/tests/QasProgram.h"
#include "editor/engine/EditBuffer.h"
#include "editor/engine/LineState.h"
#include "editor/view/EditorDocument.h"
#include "editor/view/KivEditorView.h"
#include "editor/view/tests/EditorViewRig.h"
#include "platform/testing/LayoutCheck.h"
#include "platform/testing/GlyphCheck.h"
#include "platform/ui/DocumentArea.h"

using namespace kiv::editor;

TEST(EditorProgram, BuiltProgramShowsAddressesAndTheExecutionLine) {
    if (!keiltest::QasToolsPresent()) GTEST_SKIP() << "qas or qlk missing";
    test::EditorRig rig;
    kiv::test::TempDir dir;
    const std::string linked = keiltest::BuildQasProgram(dir.path());
    ASSERT_FALSE(linked.empty()) << "qas or qlk failed";
    const std::string main = dir / "MAIN.ASM";
    CKivGroup group;
    keiltest::FillProject(group, {main, dir / "UTIL.ASM"});
    CKeilOmfConvert convert(linked.c_str(), &group);
    unsigned char* image = nullptr;
    const unsigned long size = convert.Convert(image);
    ASSERT_NE(size, 0u) << convert.GetLastError();
    std::unique_ptr<unsigned char[]> owned(image);
    GLOBALDATA& b = rig.fake.block;
    b.pDebugState->pDebugTable = image;
    b.pDebugState->nDebugTableSize = std::uint32_t(size);
    b.pDebugState->bSourceDebug = 1;
    b.pSystemState->nPcAddress = 0x0006;
    b.pWindowOption->View_ProgramCountStyle = 1;
    rig.languages[main] = 0x10001;

    kiv::ui::DocumentArea area;
    area.AddDocTemplate(MakeEditorDocTemplate());
    area.resize(900, 400);
    area.show();
    auto* doc = qobject_cast<EditorDocument*>(area.OpenDocumentFile(main));
    ASSERT_NE(doc, nullptr);
    doc->EditorDoc().LoadFormatData(main);
    for (const keiltest::QasLine& l : keiltest::kQasLines) {
        if (l.module != 0) continue;
        const EDITLINEINFO* r = doc->EditorDoc().Engine().GetLineInfo(int(l.line) - 1);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->wMarkState & HasCode) << l.line;
        EXPECT_EQ(r->nAddress, l.address) << l.line;
    }
    area.ActiveFrame()->showMaximized();
    auto* v = qobject_cast<CKivEditorView*>(area.ActiveView());
    v->CreateNewFont();
    QApplication::processEvents();
    const QImage img = v->grab().toImage();
    img.save(kiv::test::ArtifactFolder(QStringLiteral("editor")) + "/program_main_asm.png");
    const int ch = v->Grid().CellHeight(), cw = v->Grid().CellWidth();
    const QColor margin(0xF0, 0xF0, 0xF0);
    auto ink = [&](QRect r) { return kiv::test::PixelsApart(img, r, margin); };
    // "%06X" on code lines (line 4 at 0000H), nothing on line 5 (a segment line).
    EXPECT_GT(ink(QRect(v->Margin().AddressTextX(), 3 * ch, 6 * cw, ch)), 10);
    EXPECT_EQ(ink(QRect(v->Margin().AddressTextX(), 4 * ch, 6 * cw, ch)), 0);
    // The execution icon on line 8 (0006H), the PC's line, and on no other.
    EXPECT_GT(ink(QRect(v->Margin().AddressX() + 2, 7 * ch, 16, ch)), 10);
    EXPECT_EQ(ink(QRect(v->Margin().AddressX() + 2, 6 * ch, 16, ch)), 0);
    b.pDebugState->pDebugTable = nullptr;
    b.pDebugState->nDebugTableSize = 0;
}
