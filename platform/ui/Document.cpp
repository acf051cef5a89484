/*
 * Keeps a document's path, modified flag and title in step, and ties the document to its views by
 * pointers in both directions. Changes of flag or path go through SetTitle, which redraws the " *"
 * mark and tells the frames. Closing runs from the document to its frames, whose views detach
 * themselves, and ends with a deferred delete. Whichever of document and view dies first clears
 * the link, so neither is left with a stale pointer.
 */
#include "platform/ui/Document.h"

#include "platform/ui/DocumentArea.h"
#include "platform/ui/QtText.h"
#include "platform/core/UserInteraction.h"

#include <algorithm>

namespace kiv::ui {
namespace {

// "是否保存对 %1 的修改？" / "Kivora"
std::string& SaveQuestion() {
    static std::string text = "\xCA\xC7\xB7\xF1\xB1\xA3\xB4\xE6\xB6\xD4 %1 \xB5\xC4\xD0\xDE\xB8\xC4\xA3\xBF";
    return text;
}
std::string& SaveCaption() {
    static std::string caption = "Kivora";
    return caption;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

Document::Document() = default;

Document::~Document() {
    // Without this, a view that outlives the document would call RemoveView on freed memory from
    // its own destructor.
    for (View* v : views_)
        v->document_ = nullptr;
}

void Document::SetSaveQuestion(std::string text, std::string caption) {
    SaveQuestion() = std::move(text);
    SaveCaption() = std::move(caption);
}

bool Document::OnNewDocument() {
    path_.clear();
    SetModifiedFlag(false);
    return true;
}

bool Document::OnOpenDocument(const std::string&) {
    SetModifiedFlag(false);
    return true;
}

bool Document::OnSaveDocument(const std::string&) {
    SetModifiedFlag(false);
    return true;
}

void Document::OnCloseDocument() {
    // A second call would emit closing and walk the frames again.
    if (closing_) return;
    closing_ = true;
    emit closing();
    // Frames go first; their views leave the document as they go.
    const std::vector<View*> views = views_;
    // Runs over the copy because a closing frame calls RemoveView, which shrinks views_.
    for (View* v : views)
        if (DocumentFrame* frame = v->GetParentFrame()) frame->CloseWithoutAsking();
    // Once off the template's list, the document is not found by path again, nor deleted a second
    // time by the template's destructor.
    if (template_) template_->RemoveDocument(this);
    deleteLater();
}

bool Document::SaveModified() {
    if (!IsModified()) return true;
    std::string name = title_;
    // The question shows the bare name: "a.asm *" becomes "a.asm".
    while (name.size() >= 2 && name.compare(name.size() - 2, 2, " *") == 0)
        name.resize(name.size() - 2);
    const int answer = YesNoCancelMessage(InsertArgument(SaveQuestion(), name), SaveCaption());
    if (answer == IDCANCEL) return false;
    if (answer == IDNO) return true;
    return DoFileSave();
}

bool Document::DoFileSave() {
    return DoSave(path_, true);
}

bool Document::DoSave(const std::string& path, bool replace) {
    std::string target = path;
    if (target.empty()) {
        FileDialogRequest request;
        request.defaultName = path_.empty() ? title_ : path_;
        while (request.defaultName.size() >= 2 &&
               request.defaultName.compare(request.defaultName.size() - 2, 2, " *") == 0)
            request.defaultName.resize(request.defaultName.size() - 2);
        if (template_) request.filter = template_->Filter();
        target = Interaction().SaveFile(request);
        if (target.empty()) return false;
    }
    // The path name changes only after a successful write, so a failed save leaves the document
    // with its old name.
    if (!OnSaveDocument(target)) return false;
    if (replace) SetPathName(target);
    return true;
}

void Document::SetModifiedFlag(bool modified) {
    modified_ = modified;
    // Passing the current title keeps the name and only recomputes the mark.
    SetTitle(title_);
}

void Document::SetTitle(const std::string& title) {
    std::string t = title.empty() ? title_ : title;
    // Old marks go first so that they cannot pile up: "a.asm *" set again while modified gives
    // "a.asm *", not two marks. A " *" inside a name is lost as well.
    for (size_t at; (at = t.find(" *")) != std::string::npos;)
        t.erase(at, 2);
    if (IsModified()) t += " *";
    if (t == title_) return;
    title_ = t;
    emit titleChanged(FromGbk(title_));
}

void Document::SetPathName(const std::string& path, bool setTitle) {
    path_ = path;
    if (setTitle) SetTitle(FileNameOf(path));
}

void Document::UpdateAllViews(View* sender, LPARAM hint, void* hintObject) {
    // A copy, so that an OnUpdate that adds or removes views does not upset the loop.
    const std::vector<View*> views = views_;
    for (View* v : views)
        if (v != sender) v->OnUpdate(sender, hint, hintObject);
}

void Document::AddView(View* view) {
    views_.push_back(view);
    view->document_ = this;
}

void Document::RemoveView(View* view) {
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    view->document_ = nullptr;
}

View::View(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

View::~View() {
    if (document_) document_->RemoveView(this);
}

DocumentFrame* View::GetParentFrame() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<DocumentFrame*>(w)) return frame;
    return nullptr;
}

} // namespace kiv::ui
