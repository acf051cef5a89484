#pragma once
// The tabbed option pages (project, target, assembler, C, linker, output,
// file and group pages) as the property dialog and the new-project wizard
// embed them. The page set itself belongs to the build library; these
// dialogs reach it only through the calls below, so they can be built and
// tested on their own. The program binds the real page set once with
// SetProjectOptionPagesFactory (ProjectOptionPagesOf<its class>); by default
// the build library's CKeilProjectStep3 is used.
//
// What the dialogs rely on:
//  - Create(parent) makes the page set a child window of parent;
//  - InitData(code, child) chooses what is shown: 0 the project, 4 the
//    project's tool settings, 0x11..0x14 a group, 0x21..0x24 with child the
//    file's place in its group; InitPages() then rebuilds the tabs;
//  - SaveProjectTargetPage() checks the target page and, when it is in the
//    tab set, the output page, shows the check's message and returns 0 when a
//    value is refused (the values are then kept as typed), else stores them
//    and returns 1;
//  - the file page sends UM_FILE_TYPE_CHANGED to the nearest window
//    registered on the message bus above it (kiv::ui::HandleFromWidget with
//    searchParents), which answers with AddLanguagePage();
//  - a page that restores its defaults registers itself on the message bus
//    (widget = the page) and answers UM_REFRESH_PAGE.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CKeilProjectItem;

class IProjectOptionPages {
  public:
    virtual ~IProjectOptionPages() = default;
    // The page set's window (null before it exists).
    virtual QWidget* Widget() = 0;
    // Creates the pages as children of parent; false when one cannot be made.
    virtual bool Create(QWidget* parent) = 0;
    virtual void SetProjectItem(CKeilProjectItem* item) = 0;
    virtual void InitData(unsigned long code, int child) = 0;
    virtual void InitPages() = 0;
    virtual void AddLanguagePage() = 0;
    virtual int SaveProjectTargetPage() = 0;
    // Names the output files after the project when the user has not typed a name.
    virtual void SetOutPutFileInit() = 0;
    // The page shown now (null when none).
    virtual QWidget* GetActivePage() = 0;
};

// Adapts a page-set class with the calls above (a CTabDialog) to the interface.
template <class Pages> class ProjectOptionPagesOf : public IProjectOptionPages {
  public:
    ProjectOptionPagesOf() : m_pPages(new Pages(nullptr)) {}
    ~ProjectOptionPagesOf() override { delete m_pPages.data(); }
    ProjectOptionPagesOf(const ProjectOptionPagesOf&) = delete;
    ProjectOptionPagesOf& operator=(const ProjectOptionPagesOf&) = delete;

    QWidget* Widget() override { return m_pPages.data(); }
    bool Create(QWidget* parent) override { return m_pPages && m_pPages->Create(parent) != 0; }
    void SetProjectItem(CKeilProjectItem* item) override { m_pPages->SetProjectItem(item); }
    void InitData(unsigned long code, int child) override { m_pPages->InitData(code, child); }
    void InitPages() override { m_pPages->InitPages(); }
    void AddLanguagePage() override { m_pPages->AddLanguagePage(); }
    int SaveProjectTargetPage() override { return m_pPages->SaveProjectTargetPage(); }
    void SetOutPutFileInit() override { m_pPages->SetOutPutFileInit(); }
    QWidget* GetActivePage() override { return m_pPages ? m_pPages->GetActivePage() : nullptr; }
    Pages* Get() { return m_pPages.data(); }

  private:
    QPointer<Pages> m_pPages;
};

using ProjectOptionPagesFactory = std::function<std::unique_ptr<IProjectOptionPages>()>;
// Installs the factory and returns the previous one.
ProjectOptionPagesFactory SetProjectOptionPagesFactory(ProjectOptionPagesFactory factory);
// A new page set; null while no factory is installed (the dialogs then show
// no option pages).
std::unique_ptr<IProjectOptionPages> CreateProjectOptionPages();
