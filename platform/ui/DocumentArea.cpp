/*
 * Creates, shows and closes documents in tabbed frames. The area picks a template for a path; the
 * template makes the document, view and frame, links them and activates the frame. Closing can
 * start at a frame, which asks about changes and closes the document once its last view has left,
 * or at the document, which closes its frames without asking. The area owns the templates, and a
 * template deletes the documents still on its list when it is destroyed.
 */
#include "platform/ui/DocumentArea.h"

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/ui/QtText.h"
#include "platform/core/UserInteraction.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTabBar>

#include <algorithm>

namespace kiv::ui {

DocumentFrame::DocumentFrame(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The toolkit gives the frame's system menu keys of its own (Close is
    // Ctrl+W and Ctrl+F4): they would take the views' keys.
    if (QMenu* menu = systemMenu())
        for (QAction* action : menu->actions())
            action->setShortcuts({});
}

// The view must have joined its document before this call, or the caption is never connected to
// the title. CreateNewFrame calls AddView first for that reason.
void DocumentFrame::SetView(View* view) {
    view_ = view;
    setWidget(view);
    setFocusProxy(view);
    if (Document* doc = view->GetDocument())
        connect(doc, &Document::titleChanged, this, [this] { UpdateCaption(); });
    UpdateCaption();
}

void DocumentFrame::UpdateCaption() {
    if (Document* doc = GetActiveDocument()) setWindowTitle(FromGbk(doc->GetTitle()));
}

// While other views still show the document, closing this frame loses nothing, so only the last
// one asks.
bool DocumentFrame::CanCloseFrame() {
    Document* doc = GetActiveDocument();
    if (!doc || doc->Views().size() > 1) return true;
    return doc->SaveModified();
}

void DocumentFrame::CloseWithoutAsking() {
    if (closing_) return;
    // Set before close so that closeEvent skips the question.
    closing_ = true;
    close();
}

void DocumentFrame::closeEvent(QCloseEvent* event) {
    if (!closing_ && !CanCloseFrame()) {
        event->ignore();
        return;
    }
    // Remembers who began the close. A frame closed on its own must close its document after the
    // last view leaves; one closed by CloseWithoutAsking must not, since its caller sees to the
    // document.
    const bool asked = !closing_;
    closing_ = true;
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    // The view leaves its document now; the frame itself is deleted later.
    Document* doc = GetActiveDocument();
    if (!doc) return;
    // The view lives on until the frame is deleted, but it no longer counts as a view of the
    // document, and its destructor will find no document to leave.
    doc->RemoveView(view_);
    if (asked && doc->Views().empty()) doc->OnCloseDocument();
}

DocTemplate::DocTemplate(std::string name, std::string filter, DocumentFactory makeDocument,
                         ViewFactory makeView, FrameFactory makeFrame)
    : name_(std::move(name)), filter_(std::move(filter)), makeDocument_(std::move(makeDocument)),
      makeView_(std::move(makeView)), makeFrame_(std::move(makeFrame)) {}

DocTemplate::~DocTemplate() {
    for (Document* d : documents_) {
        d->template_ = nullptr;
        delete d;
    }
}

// Untitled documents have an empty path name and so never match, not even an empty path.
Document* DocTemplate::FindDocument(const std::string& path) const {
    for (Document* d : documents_)
        if (!path.empty() && !d->GetPathName().empty() && kiv::SamePath(d->GetPathName(), path)) return d;
    return nullptr;
}

bool DocTemplate::MatchDocType(const std::string& path) const {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "/a.b/main" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = path.substr(dot); // ".asm"
    for (const auto& [description, patterns] : SplitFilterList(filter_)) {
        size_t start = 0;
        // The loop includes start == size, and the last piece moves start past it. "*.a;*.b" (size
        // 7) yields 0-3 and 4-7, then start is 8 and the loop ends.
        while (start <= patterns.size()) {
            size_t end = patterns.find(';', start);
            if (end == std::string::npos) end = patterns.size();
            std::string p = patterns.substr(start, end - start);
            // "*.*" is passed over, since a template that accepts everything would take files from
            // a later one that names their extension. For "/src/MAIN.ASM", the pattern "*.asm" is
            // compared as ".asm" with ".ASM", ignoring case.
            if (p.size() > 1 && p[0] == '*' && p != "*.*" && kiv::GbkEqualNoCase(p.substr(1), ext))
                return true;
            start = end + 1;
        }
    }
    return false;
}

Document* DocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    // A file already open is not loaded twice: the frame of its first view is brought forward and
    // the same document returned.
    if (Document* open = FindDocument(path)) {
        if (area_ && !open->Views().empty())
            if (DocumentFrame* f = open->Views().front()->GetParentFrame()) area_->setActiveSubWindow(f);
        return open;
    }
    return OpenNewDocument(path, makeVisible);
}

Document* DocTemplate::OpenNewDocument(const std::string& path, bool makeVisible) {
    Document* doc = makeDocument_();
    doc->template_ = this;
    const bool ok = path.empty() ? doc->OnNewDocument() : doc->OnOpenDocument(path);
    if (!ok) {
        // A refused document was never put on documents_ and has no views yet, so it can be
        // deleted at once.
        doc->template_ = nullptr;
        delete doc;
        return nullptr;
    }
    // The number advances only for a document that was accepted, so a refused one leaves no gap.
    if (path.empty())
        doc->SetTitle(name_ + std::to_string(++untitled_));
    else
        doc->SetPathName(path);
    documents_.push_back(doc);
    DocumentFrame* frame = CreateNewFrame(doc);
    if (frame && makeVisible) frame->show();
    return doc;
}

DocumentFrame* DocTemplate::CreateNewFrame(Document* document) {
    DocumentFrame* frame = makeFrame_ ? makeFrame_() : new DocumentFrame;
    View* view = makeView_();
    // The order matters: document, then frame, then area, then OnInitialUpdate, which may rely on
    // all of them.
    document->AddView(view);
    frame->SetView(view);
    if (area_) {
        area_->addSubWindow(frame);
        frame->show();
        area_->setActiveSubWindow(frame);
    }
    view->OnInitialUpdate();
    // The activation came before the view was set up: it is told again now
    // that it can act on it (write its caret status, say).
    if (area_ && area_->ActiveView() == view) view->OnActivateView(true, view, view);
    return frame;
}

bool DocTemplate::SaveAllModified() {
    // Stops at the first Cancel or failed save; documents saved before that stay saved.
    const std::vector<Document*> docs = documents_;
    for (Document* d : docs)
        if (!d->SaveModified()) return false;
    return true;
}

void DocTemplate::CloseAllDocuments(bool) {
    // OnCloseDocument takes the document off documents_ through RemoveDocument, so the loop needs
    // its own list. Nothing is asked here: a caller that wants to keep changes runs
    // SaveAllModified first.
    const std::vector<Document*> docs = documents_;
    for (Document* d : docs)
        d->OnCloseDocument();
}

void DocTemplate::RemoveDocument(Document* document) {
    documents_.erase(std::remove(documents_.begin(), documents_.end(), document), documents_.end());
}

bool DocumentArea::eventFilter(QObject* watched, QEvent* event) {
    // The toolkit's area watches every event of the program; timer events,
    // the most frequent, are none of its business.
    if (event->type() == QEvent::Timer) return false;
    // The toolkit's area switches windows on Ctrl+Tab before any view sees
    // the key; here Ctrl+Tab is the views' own (the editor types a tab).
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // False lets the key travel on to the widget it was meant for.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
    }
    return QMdiArea::eventFilter(watched, event);
}

DocumentArea::DocumentArea(QWidget* parent) : QMdiArea(parent) {
    setViewMode(QMdiArea::TabbedView);
    setDocumentMode(true);
    setTabsClosable(true);
    setTabsMovable(true);
    connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        auto* frame = qobject_cast<DocumentFrame*>(w);
        View* now = frame ? frame->GetActiveView() : nullptr;
        // Activating the same view again tells nobody.
        if (now == lastActive_) return;
        // The guarded pointer turns null if the old view is destroyed while the handlers below
        // run.
        QPointer<View> before = lastActive_;
        // Stored before the handlers run, so an activation they cause is compared with the new
        // view.
        lastActive_ = now;
        if (before) before->OnActivateView(false, now, before);
        if (now) now->OnActivateView(true, now, before);
        emit activeViewChanged(now);
    });
}

DocumentArea::~DocumentArea() {
    // Frames (and their views) go before the templates delete the documents.
    for (QMdiSubWindow* w : subWindowList())
        delete w;
    // Cleared here and not left to the members' destruction, so that the documents die while the
    // area is still whole.
    templates_.clear();
}

DocTemplate* DocumentArea::AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    // The back pointer lets the template put its frames into this area; without it CreateNewFrame
    // leaves them outside.
    docTemplate->area_ = this;
    templates_.push_back(std::move(docTemplate));
    return templates_.back().get();
}

Document* DocumentArea::OpenDocumentFile(const std::string& path) {
    if (templates_.empty()) return nullptr;
    // An open document wins over the extension, so a file opened by one template is not loaded
    // again by another. Next comes the first template whose filter names the extension, and last
    // the first one added, which thus serves as the default.
    for (auto& t : templates_)
        if (t->FindDocument(path)) return t->OpenDocumentFile(path);
    for (auto& t : templates_)
        if (t->MatchDocType(path)) return t->OpenDocumentFile(path);
    return templates_.front()->OpenDocumentFile(path);
}

DocumentFrame* DocumentArea::ActiveFrame() const {
    // The current window remains the answer while another program has the focus, when there is no
    // active one.
    return qobject_cast<DocumentFrame*>(currentSubWindow());
}

View* DocumentArea::ActiveView() const {
    DocumentFrame* f = ActiveFrame();
    return f ? f->GetActiveView() : nullptr;
}

Document* DocumentArea::ActiveDocument() const {
    View* v = ActiveView();
    return v ? v->GetDocument() : nullptr;
}

bool DocumentArea::SaveAllModified() {
    for (auto& t : templates_)
        if (!t->SaveAllModified()) return false;
    return true;
}

void DocumentArea::CloseAllDocuments(bool endSession) {
    for (auto& t : templates_)
        t->CloseAllDocuments(endSession);
}

} // namespace kiv::ui
