#pragma once
// Documents and their views. A document holds the data of one open file (or
// one named memory space) and knows its views; a view draws the document and
// is told when it changes. Frames and templates are in DocumentArea.h.
#include "platform/core/WindowTypes.h"

#include <QObject>
#include <QWidget>

#include <string>
#include <vector>

namespace kiv::ui {

class DocTemplate;
class DocumentFrame;
class View;

class Document : public QObject {
    Q_OBJECT
  public:
    Document();
    ~Document() override;

    // An untitled document; true when it may be shown.
    virtual bool OnNewDocument();
    // Loads path (a file, or the name of what the template opens); false
    // stops the opening. The default accepts.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the document to path; the default marks it unmodified.
    virtual bool OnSaveDocument(const std::string& path);
    // Closes every frame of the document and deletes it (later, from the
    // event loop, so a caller up the stack may still use it).
    virtual void OnCloseDocument();

    // Asks "save changes?" when modified: Yes saves (false when the save
    // fails), No discards, Cancel returns false.
    virtual bool SaveModified();
    // Saves to path; an empty path (or replace with no path name) asks for a
    // name with the save dialog first. On success the name becomes the
    // document's when replace is true.
    virtual bool DoSave(const std::string& path, bool replace = true);
    bool DoFileSave();

    virtual bool IsModified() const { return modified_; }
    // Sets the flag and refreshes the title's mark.
    virtual void SetModifiedFlag(bool modified = true);

    // The title: the current one when title is empty; every " *" removed and
    // " *" appended while the document is modified.
    virtual void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return title_; }
    void SetPathName(const std::string& path, bool setTitle = true);
    const std::string& GetPathName() const { return path_; }

    // Calls OnUpdate of every view but sender.
    void UpdateAllViews(View* sender, LPARAM hint = 0, void* hintObject = nullptr);
    const std::vector<View*>& Views() const { return views_; }
    DocTemplate* GetDocTemplate() const { return template_; }

    // The question SaveModified asks, GBK; "%1" takes the title.
    static void SetSaveQuestion(std::string text, std::string caption);

  signals:
    void titleChanged(const QString& title);
    void closing();

  private:
    friend class View;
    friend class DocTemplate;
    friend class DocumentFrame;
    void AddView(View* view);
    void RemoveView(View* view);

    std::string title_;
    std::string path_;
    bool modified_ = false;
    bool closing_ = false;
    DocTemplate* template_ = nullptr;
    std::vector<View*> views_;
};

class View : public QWidget {
    Q_OBJECT
  public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    Document* GetDocument() const { return document_; }
    DocumentFrame* GetParentFrame() const;

    // Once, after the view joined its document and frame.
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
    // The document changed (UpdateAllViews).
    virtual void OnUpdate(View* sender, LPARAM hint, void* hintObject) {}
    // The view became (activate) or stopped being the active one.
    virtual void OnActivateView(bool activate, View* activated, View* deactivated) {}

  private:
    friend class Document;
    friend class DocTemplate;
    Document* document_ = nullptr;
};

} // namespace kiv::ui
