/*
 * Checks how documents, views, frames and templates behave together, with message boxes and save
 * dialogs answered by a script. Each test builds a Fixture, opens documents through the area or
 * its template, and then edits, saves or closes them. A view copies the document's text into its
 * label on update, so the label shows whether an update arrived. Answers are queued before the
 * call that asks, and the recorded requests show what was asked.
 */
#include "platform/ui/DocumentArea.h"
#include "platform/core/ScriptedInteraction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

using namespace kiv::ui;

namespace {

// A text document with views that show its text.
class TextDoc : public Document {
  public:
    std::string text;
    std::vector<std::string> saves;
    bool failSave = false;
    void Edit(View* by, const std::string& t) {
        text = t;
        SetModifiedFlag(true);
        UpdateAllViews(by);
    }
    bool OnOpenDocument(const std::string& path) override {
        // Any path containing "missing" plays a file that cannot be opened; the refusal comes
        // before text is changed or the base class is called.
        if (path.find("missing") != std::string::npos) return false;
        text = "from " + path;
        return Document::OnOpenDocument(path);
    }
    bool OnSaveDocument(const std::string& path) override {
        // Returning before the base call leaves the modified mark alone and records no path, so
        // saves lists successful attempts only.
        if (failSave) return false;
        saves.push_back(path);
        return Document::OnSaveDocument(path);
    }
};

class TextView : public View {
  public:
    QLabel* label = new QLabel(this);
    int activations = 0;
    TextView() { (new QVBoxLayout(this))->addWidget(label); }
    // The cast holds because the fixture's template creates TextDoc objects only.
    TextDoc* Doc() const { return static_cast<TextDoc*>(GetDocument()); }
    void OnUpdate(View*, LPARAM, void*) override { label->setText(QString::fromStdString(Doc()->text)); }
    void OnActivateView(bool activate, View*, View*) override { activations += activate ? 1 : 0; }
};

// Members are destroyed in reverse order, so the scripted interaction outlives the area and would
// still answer a question asked while the area goes away. The area takes over the template; editor
// is only a borrowed pointer to it.
struct Fixture {
    kiv::ScriptedInteraction script;
    kiv::ScopedInteraction use{script};
    DocumentArea area;
    DocTemplate* editor;
    Fixture() {
        // The explicit length keeps the embedded nulls: 10 characters of caption, a null, 11 of
        // patterns and two closing nulls make 24. Without it the string would end after the
        // caption.
        editor = area.AddDocTemplate(std::make_unique<DocTemplate>(
            "Text", std::string("Asm(*.asm)\0*.asm;*.A51\0\0", 24), [] { return new TextDoc; },
            [] { return new TextView; }));
        area.resize(600, 400);
        area.show();
    }
};

TextView* ViewOf(Document* d, size_t i) {
    return static_cast<TextView*>(d->Views().at(i));
}

} // namespace

TEST(DocumentArea, TwoViewsShowEditsAndTheLastCloseAsks) {
    Fixture f;
    auto* doc = static_cast<TextDoc*>(f.area.OpenDocumentFile("/w/main.asm"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "main.asm");
    EXPECT_EQ(f.area.OpenDocumentFile("/w/main.asm"), doc) << "an open path is activated, not opened again";
    // A second frame on the same document brings a second view, which shows the text before any
    // edit is made.
    DocumentFrame* second = f.editor->CreateNewFrame(doc);
    ASSERT_EQ(doc->Views().size(), 2u);
    EXPECT_EQ(ViewOf(doc, 1)->label->text(), "from /w/main.asm");

    doc->Edit(ViewOf(doc, 0), "edited");
    EXPECT_EQ(ViewOf(doc, 1)->label->text(), "edited");
    EXPECT_EQ(doc->GetTitle(), "main.asm *");
    EXPECT_EQ(second->windowTitle(), "main.asm *");

    // Closing one of two views asks nothing.
    second->close();
    EXPECT_EQ(doc->Views().size(), 1u);
    EXPECT_TRUE(f.script.requests().empty());

    // The last view asks; Cancel keeps everything, No closes without saving.
    DocumentFrame* frame = ViewOf(doc, 0)->GetParentFrame();
    f.script.AnswerMessage(IDCANCEL);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(f.editor->Documents().size(), 1u);
    ASSERT_EQ(f.script.requests().size(), 1u);
    EXPECT_EQ(f.script.requests()[0].style & MB_TYPEMASK, MB_YESNOCANCEL);
    EXPECT_NE(f.script.requests()[0].text.find("main.asm"), std::string::npos);
    // The question names the document without the " *" mark that its title carries at this point.
    EXPECT_EQ(f.script.requests()[0].text.find(" *"), std::string::npos);

    f.script.AnswerMessage(IDNO);
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(f.editor->Documents().empty());
    EXPECT_TRUE(doc->saves.empty());
    QApplication::processEvents();
}

TEST(DocumentArea, YesSavesAndAFailedSaveKeepsTheDocument) {
    Fixture f;
    auto* doc = static_cast<TextDoc*>(f.area.OpenDocumentFile("/w/a.A51"));
    ASSERT_NE(doc, nullptr);
    doc->Edit(nullptr, "x");
    DocumentFrame* frame = ViewOf(doc, 0)->GetParentFrame();

    doc->failSave = true;
    f.script.AnswerMessage(IDYES);
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetTitle(), "a.A51 *");

    doc->failSave = false;
    f.script.AnswerMessage(IDYES);
    EXPECT_TRUE(frame->close());
    // One entry: the refused attempt returned before recording its path, and the retry on the same
    // frame saved.
    EXPECT_EQ(doc->saves, std::vector<std::string>{"/w/a.A51"});
    QApplication::processEvents();
}

TEST(DocumentArea, UntitledDocumentsAskForANameAndRefusalsOpenNothing) {
    Fixture f;
    EXPECT_EQ(f.area.OpenDocumentFile("/w/missing.asm"), nullptr);
    EXPECT_TRUE(f.editor->Documents().empty());

    // An empty path gives a new untitled document, named after the template with a number:
    // "Text1".
    auto* doc = static_cast<TextDoc*>(f.editor->OpenDocumentFile(""));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Text1");
    EXPECT_EQ(f.area.ActiveDocument(), doc);
    EXPECT_EQ(f.area.ActiveView(), doc->Views().front());
    doc->SetModifiedFlag(true);

    // Each round needs two answers, in the order asked: first the message box, then the save
    // dialog for the missing path. So request 0 is the message and request 1 the save dialog,
    // whose suggested name is checked below.
    f.script.AnswerMessage(IDYES);
    f.script.AnswerSave(""); // save dialog cancelled: the close is cancelled too
    EXPECT_FALSE(f.area.SaveAllModified());
    f.script.AnswerMessage(IDYES);
    f.script.AnswerSave("/w/new.asm");
    EXPECT_TRUE(f.area.SaveAllModified());
    EXPECT_EQ(doc->GetPathName(), "/w/new.asm");
    EXPECT_EQ(doc->GetTitle(), "new.asm");
    EXPECT_EQ(f.script.requests()[1].file.defaultName, "Text1");

    auto* other = f.area.OpenDocumentFile("/w/b.asm");
    EXPECT_EQ(f.area.ActiveDocument(), other);
    EXPECT_GE(ViewOf(other, 0)->activations, 1);
    // Nothing is queued for this call: the first document has just been saved and the second was
    // never edited.
    f.area.CloseAllDocuments(false);
    EXPECT_TRUE(f.editor->Documents().empty());
    QApplication::processEvents();
}
