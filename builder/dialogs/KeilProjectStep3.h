#pragma once
// CKeilProjectStep3: the tabbed page set through which the user edits a
// project's settings and the properties of one group or file. It owns one
// of each option page and shows the tabs that belong to what was asked about.
//
// Use (the property dialog, the new-project wizard):
//   CKeilProjectStep3 step3;              // builds the tab frame and all pages
//   step3.Create(hostWidget);             // child of the host; tabs of type 0
//   step3.SetProjectItem(item);           // item already in temporary mode
//   step3.InitData(code, child);          // or SetShowPropertyType(4)
//   step3.InitPages();                    // tabs and page data for that entry
//   ...
//   on UM_FILE_TYPE_CHANGED from the file page: step3.AddLanguagePage();
//   on "缺省": step3.RefreshActivePage();
//   on OK / Apply / Finish: if (!step3.SaveProjectTargetPage()) stay open;
// SaveProjectTargetPage checks and stores the target page and checks the
// output page, whenever they are in the tab set; on a failure it selects the
// failing page's tab, has shown the message, and returns 0.
//
// The file page sends UM_FILE_TYPE_CHANGED to the nearest window registered
// on the message bus above this frame (the host dialog). Enter on a page does
// nothing; Esc rejects the nearest QDialog around the frame.
#include "builder/KeilProjectItem.h"
#include "shared/dialogs/TabDialog.h"

class CProjectPropertyPage;
class CKeilTargetPage;
class CKeilAsmPage;
class CKeilC51Page;
class CKeilLinkPage;
class CKeilOutputPage;
class CKeilFilePage;
class CKeilBlankPage;

class CKeilProjectStep3 : public CTabDialog {
    Q_OBJECT
  public:
    // Page numbers of GetPageHandle (only the low four bits count).
    enum : int {
        PAGE_PROJECT = 0,
        PAGE_TARGET = 1,
        PAGE_ASM = 2,
        PAGE_C51 = 3,
        PAGE_LINK = 4,
        PAGE_OUTPUT = 5,
        PAGE_FILE = 6,
        PAGE_BLANK = 7,
    };
    // Property types: 0 the project, 1 an assembler source, 2 a C source, 3
    // another file, 4 the project's tool settings, 0x11..0x14 the groups.
    enum : int {
        TYPE_PROJECT = 0,
        TYPE_ASM_FILE = 1,
        TYPE_C51_FILE = 2,
        TYPE_OTHER_FILE = 3,
        TYPE_TOOLS = 4,
    };

    explicit CKeilProjectStep3(QWidget* parent = nullptr);
    ~CKeilProjectStep3() override;

    void SetProjectItem(CKeilProjectItem* item) { m_pProjectItem = item; }
    CKeilProjectItem* GetProjectItem() const { return m_pProjectItem; }
    KivItem* GetKeilFileItem() const { return m_pFileItem; }
    void SetShowPropertyType(int type);
    int GetShowPropertyType() const { return m_nShowPropertyType; }
    int IsTargetPageShown() const { return m_bTargetPage; }

    // The type from a tree entry: code 0x21..0x24 is the child-th file (0
    // for -1) of group code - 10H, giving type 1, 2 or 3 by its language;
    // other codes are the type as they stand.
    void InitData(unsigned long code, int child);

    // Rebuilds the tabs for the current type and loads their pages; the
    // selected tab index stays when it still exists.
    void InitPages() override;
    QWidget* GetPageHandle(int page) override;
    // The page of the selected tab, after checking the page being left: a
    // target or output page that fails its check keeps its tab selected.
    int GetCurSel() override;

    // The output name and folder follow the project's while the user has not
    // typed a name (the new-project wizard, once the project is named).
    void SetOutPutFileInit();
    // After the file page changed the file's language: the option tab of the
    // new language replaces the old one, the file's options reset from the
    // project-wide record.
    void AddLanguagePage();
    // 1 at once when the target page is not in the tab set; else checks and
    // stores the target page and checks the output page. 0 after a message,
    // with the failing page's tab selected.
    int SaveProjectTargetPage();
    // UM_REFRESH_PAGE to the page showing ("缺省").
    void RefreshActivePage();

    // The page of a tab index for the current type, without any check.
    int PageOfTab(int tab) const;

    CProjectPropertyPage* ProjectPage() const { return m_pProjectPage; }
    CKeilTargetPage* TargetPage() const { return m_pTargetPage; }
    CKeilAsmPage* AsmPage() const { return m_pAsmPage; }
    CKeilC51Page* C51Page() const { return m_pC51Page; }
    CKeilLinkPage* LinkPage() const { return m_pLinkPage; }
    CKeilOutputPage* OutputPage() const { return m_pOutputPage; }
    CKeilFilePage* FilePage() const { return m_pFilePage; }
    CKeilBlankPage* BlankPage() const { return m_pBlankPage; }

  protected:
    int InitCreate() override;
    void InitShow() override;

  private:
    void AddTab(unsigned labelId);
    int TabOfPage(int page) const;
    void SelectTab(int tab);
    // Selects the tab of page, shows the page and puts the focus where its
    // failed check pointed.
    void ShowFailedPage(int page);
    bool IsGroupType() const { return m_nShowPropertyType >= 0x11 && m_nShowPropertyType <= 0x14; }

    CProjectPropertyPage* m_pProjectPage;
    CKeilTargetPage* m_pTargetPage;
    CKeilAsmPage* m_pAsmPage;
    CKeilC51Page* m_pC51Page;
    CKeilLinkPage* m_pLinkPage;
    CKeilOutputPage* m_pOutputPage;
    CKeilFilePage* m_pFilePage;
    CKeilBlankPage* m_pBlankPage;
    CKeilProjectItem* m_pProjectItem = nullptr; // not owned
    KivItem* m_pFileItem = nullptr;
    int m_nShowPropertyType = 0;
    int m_bTargetPage = 0;
};
