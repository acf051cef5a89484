#pragma once
// CTabDialog: a child dialog with a tab control whose pages are child
// dialogs. A derived dialog creates the pages and tabs and says which page
// belongs to which tab; the frame switches them.
#include <QWidget>

class QGridLayout;
class QTabBar;

class CTabDialog : public QWidget {
    Q_OBJECT
  public:
    enum { IDC_TAB = 1014 };

    explicit CTabDialog(QWidget* parent = nullptr);

    // Creates the window as a child of parent: InitCreate, then OnInitDialog.
    // Non-zero on success; 0 when InitCreate stopped the creation.
    virtual int Create(QWidget* parent);

    QWidget* GetActivePage() const { return activePage_; }
    void SetActivePage(QWidget* page) { activePage_ = page; }
    // Puts page on the page area under the tabs, hidden.
    void AddPage(QWidget* page);
    QTabBar* TabCtrl() const { return tab_; }

    virtual QWidget* GetPageHandle(int index) { return nullptr; }
    virtual int GetCurSel();

    // A tab change: the page of the chosen tab replaces the current one; a tab
    // without a page leaves the current page showing.
    void OnSelchangeTabDialogTab();

  protected:
    virtual int InitCreate() { return -1; }
    virtual void InitShow() {}
    virtual void InitPages() {}
    virtual void OnInitDialog();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void OnShowWindow();

    QTabBar* tab_;
    QWidget* pageHost_;
    QGridLayout* pageLayout_;
    QWidget* activePage_ = nullptr;
};
