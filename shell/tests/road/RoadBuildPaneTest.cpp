// The build pane read as a person reads it, in the real main window: a
// project in a mixed-case folder built by Ctrl+F8, every path the pane shows
// copied out and found on disk as spelled, and Enter on an error line opening
// the source at its line.
#include "shell/tests/road/RoadFixture.h"

#include <QScrollBar>
#include <QTextBlock>

#include "platform/core/Gbk.h"

namespace {

namespace fs = std::filesystem;

// 正在汇编文件, 产生代码并装入
const QString kAssembling =
    QString::fromUtf8("\xE6\xAD\xA3\xE5\x9C\xA8\xE6\xB1\x87\xE7\xBC\x96\xE6\x96\x87\xE4\xBB\xB6");
const QString kBuildAndLoad =
    QString::fromUtf8("\xE4\xBA\xA7\xE7\x94\x9F\xE4\xBB\xA3\xE7\xA0\x81\xE5\xB9\xB6\xE8\xA3\x85\xE5\x85\xA5");
// <汇编器提示> 汇编完成！
const QString kAssembled = QString::fromUtf8("<\xE6\xB1\x87\xE7\xBC\x96\xE5\x99\xA8\xE6\x8F\x90\xE7\xA4\xBA> "
                                             "\xE6\xB1\x87\xE7\xBC\x96\xE5\xAE\x8C\xE6\x88\x90");
// The line of Delay.asm that is made wrong.
constexpr int kErrorLine = 13;

class RoadBuildPane : public road::Road {
  protected:
    QString PaneText() {
        QPlainTextEdit* text = road::BuildPaneText(frame);
        return text ? text->toPlainText() : QString();
    }
    // Every path in the build pane below one of roots (found ignoring case,
    // so that one in capitals is found too) exists as spelled; how many.
    int ExpectPanePathsOnDisk(const std::vector<fs::path>& roots) {
        const QString text = PaneText();
        int count = 0;
        for (const fs::path& root : roots) {
            const QString key = QString::fromStdString(root.string());
            for (qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
                 at = text.indexOf(key, at + 1, Qt::CaseInsensitive)) {
                qsizetype end = at;
                while (end < text.size() && !QStringLiteral("\" ,)\n").contains(text[end]))
                    ++end;
                QString path = text.mid(at, end - at);
                while (path.endsWith(QLatin1Char('.')))
                    path.chop(1);
                ++count;
                EXPECT_TRUE(fs::exists(path.toStdString())) << path.toStdString() << " in the build pane";
            }
        }
        return count;
    }
};

TEST_F(RoadBuildPane, PathsAreShownAsOnDiskAndEnterOnAnErrorOpensItsSource) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const fs::path work = road::FreshFolder(scratch, "road-case") / "Projects";
    fs::create_directories(work);
    const fs::path folder = NewProject(work, "Blink");
    ASSERT_FALSE(folder.empty());
    fs::copy_file(road::ExampleSources() / "MAIN.ASM", folder / "Main.asm");
    fs::copy_file(road::ExampleSources() / "DELAY.ASM", folder / "Delay.asm");
    AddFiles(folder, {"Main.asm", "Delay.asm"});
    ASSERT_EQ(Controller()->GetKivGroup()->GetItemChildCount(KIV_GROUP_SOURCE), 2);

    // Ctrl+F8: the headline, the sources, the code image, the tools.
    ASSERT_NO_FATAL_FAILURE(BuildAndLoad());
    const QString built = PaneText();
    for (const fs::path& path : {work / "Blink.kpf", folder / "Main.asm", folder / "Delay.asm",
                                 folder / "Output" / "Blink.hex", folder / "Debug" / "Blink.omf"})
        EXPECT_TRUE(built.contains(QString::fromStdString(path.string()))) << path << "\n"
                                                                           << built.toStdString();
    EXPECT_TRUE(
        built.contains(QString::fromStdString("\"" + (work / "Blink.kpf").string() + "\"") + kBuildAndLoad))
        << built.toStdString();
    EXPECT_TRUE(built.contains(kAssembling + QString::fromStdString((folder / "Main.asm").string())));
    const std::vector<fs::path> roots = {scratch.path(), road::EnvOrEmpty("KIV_BIN_DIR")};
    EXPECT_GE(ExpectPanePathsOnDisk(roots), 7) << built.toStdString();
    QPlainTextEdit* pane = road::BuildPaneText(frame);
    ASSERT_NE(pane, nullptr);
    pane->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    shot.save(road::ArtifactFolder() + "/build-pane-paths.png");
    road::ExpectDrawnWithGlyphs(pane, frame, shot, QString::fromStdString((work / "Blink.kpf").string()));

    // An error in Delay.asm: the build stops, the first error line opens
    // Delay.asm although the assembler names it in capitals.
    std::string delay = kiv::test::ReadFile((folder / "Delay.asm").string());
    const std::size_t at = delay.find("        DJNZ    ACC,OUTER");
    ASSERT_NE(at, std::string::npos);
    delay.replace(at, 25, "        BOGUS   @@");
    kiv::test::WriteFile((folder / "Delay.asm").string(), delay);
    Key(Qt::Key_F8, Qt::ControlModifier);
    EXPECT_EQ(app.Host().Block()->pDebugState->bSourceDebug, 0) << "a source with an error built and loaded";
    EXPECT_GE(ExpectPanePathsOnDisk(roots), 3) << PaneText().toStdString();
    // Main.asm, unchanged, was not assembled again, and the pane says so by
    // leaving it out; no source is reported assembled.
    EXPECT_TRUE(PaneText().contains(kAssembling + QString::fromStdString((folder / "Delay.asm").string())));
    EXPECT_FALSE(PaneText().contains(kAssembling + QString::fromStdString((folder / "Main.asm").string())))
        << PaneText().toStdString();
    EXPECT_FALSE(PaneText().contains(kAssembled)) << PaneText().toStdString();
    kiv::editor::CKivEditorView* view = ActiveEditor();
    ASSERT_NE(view, nullptr) << "the first error line opened no source";
    EXPECT_EQ(OnDisk(view->GetDocument()->GetPathName()), folder / "Delay.asm");
    EXPECT_EQ(view->m_nCaretLine + 1, kErrorLine);

    // With every window closed, Enter on the error line in the build pane
    // opens the source again at that line.
    for (int i = 0; i < 8 && frame->Area()->ActiveView(); ++i)
        Command(ID_FILE_CLOSE);
    ASSERT_EQ(frame->Area()->ActiveView(), nullptr);
    const QString lineText = QStringLiteral("LINE %1)").arg(kErrorLine);
    int errorBlock = -1;
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next())
        if (b.text().contains(lineText)) {
            errorBlock = b.blockNumber();
            break;
        }
    ASSERT_GE(errorBlock, 0) << "no error line names line " << kErrorLine << ":\n"
                             << PaneText().toStdString();
    EXPECT_TRUE(pane->document()->findBlockByNumber(errorBlock).text().contains(QStringLiteral("DELAY.ASM")))
        << "the listing's own words stay as the assembler wrote them";
    pane->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < errorBlock; ++i)
        QTest::keyClick(pane, Qt::Key_Down);
    ASSERT_EQ(pane->textCursor().blockNumber(), errorBlock);
    KeyIn(pane, Qt::Key_Return);
    view = ActiveEditor();
    ASSERT_NE(view, nullptr) << "Enter on the error line opened no source";
    EXPECT_EQ(OnDisk(view->GetDocument()->GetPathName()), folder / "Delay.asm");
    EXPECT_EQ(view->m_nCaretLine + 1, kErrorLine);
    Shot("build-pane-error-opened");
}

} // namespace
