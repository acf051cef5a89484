#pragma once
// The document area of the main window: a tabbed MDI area whose frames each
// hold one view of a document, and the templates that make documents, frames
// and views for a kind of file (or a named memory space).
#include "platform/ui/Document.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>
#include <memory>

namespace kiv::ui {

class DocumentArea;

// One frame of the area, holding one view.
class DocumentFrame : public QMdiSubWindow {
    Q_OBJECT
  public:
    explicit DocumentFrame(QWidget* parent = nullptr);
    View* GetActiveView() const { return view_; }
    Document* GetActiveDocument() const { return view_ ? view_->GetDocument() : nullptr; }
    // Shows view as the frame's content and makes it the active view.
    virtual void SetView(View* view);

    // Closing the last frame of a modified document asks to save it first.
    virtual bool CanCloseFrame();
    // Closes without any question (the document is closing).
    void CloseWithoutAsking();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // For frames that hold several views of one document.
    void SetActiveViewOnly(View* view) { view_ = view; }
    static void AttachView(Document* document, View* view) { document->AddView(view); }
    static void DetachView(Document* document, View* view) { document->RemoveView(view); }
    void UpdateCaption();

  private:
    View* view_ = nullptr;
    bool closing_ = false;
};

class DocTemplate {
  public:
    using DocumentFactory = std::function<Document*()>;
    using ViewFactory = std::function<View*()>;
    using FrameFactory = std::function<DocumentFrame*()>;

    // name: the kind of document (untitled documents are called name1,
    // name2...); filter: its native filter list for the save dialog, whose
    // patterns also decide which paths the template takes.
    DocTemplate(std::string name, std::string filter, DocumentFactory makeDocument, ViewFactory makeView,
                FrameFactory makeFrame = {});
    ~DocTemplate();

    // Opens path (activating its frame when it is open already); an empty path
    // makes an untitled document. Null when the document refuses to open.
    Document* OpenDocumentFile(const std::string& path, bool makeVisible = true);
    // Always a new document and frame, also for a path that is open already
    // (windows of a named memory space).
    Document* OpenNewDocument(const std::string& path, bool makeVisible = true);
    // Another frame and view of an open document.
    DocumentFrame* CreateNewFrame(Document* document);

    // The document of path (paths compared as kiv::SamePath does).
    Document* FindDocument(const std::string& path) const;
    const std::vector<Document*>& Documents() const { return documents_; }
    bool MatchDocType(const std::string& path) const;
    // Asks for each modified document; false as soon as one is cancelled.
    bool SaveAllModified();
    void CloseAllDocuments(bool endSession);

    const std::string& Name() const { return name_; }
    const std::string& Filter() const { return filter_; }
    DocumentArea* Area() const { return area_; }

  private:
    friend class Document;
    friend class DocumentArea;
    void RemoveDocument(Document* document);

    std::string name_;
    std::string filter_;
    DocumentFactory makeDocument_;
    ViewFactory makeView_;
    FrameFactory makeFrame_;
    DocumentArea* area_ = nullptr;
    std::vector<Document*> documents_;
    int untitled_ = 0;
};

class DocumentArea : public QMdiArea {
    Q_OBJECT
  public:
    explicit DocumentArea(QWidget* parent = nullptr);
    ~DocumentArea() override;

    DocTemplate* AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
    const std::vector<std::unique_ptr<DocTemplate>>& Templates() const { return templates_; }
    // The first template whose patterns match path, else the first template.
    Document* OpenDocumentFile(const std::string& path);

    DocumentFrame* ActiveFrame() const;
    View* ActiveView() const;
    Document* ActiveDocument() const;

    bool SaveAllModified();
    void CloseAllDocuments(bool endSession);

  signals:
    void activeViewChanged(View* view);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<std::unique_ptr<DocTemplate>> templates_;
    QPointer<View> lastActive_; // a view may go before its frame (a split pane)
};

} // namespace kiv::ui
