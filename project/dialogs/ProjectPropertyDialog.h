#pragma once
// The property dialog ("属性"): the open project's groups and files in a tree
// on the left, the option pages of the selected entry on the right. It works
// on the controller's temporary copy and takes the changes over on Apply or
// OK; Cancel drops what changed since the last Apply.
//
// The project-properties dialog ("项目属性") only shows the name, folder and
// alias of a project in the known-projects list.
#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>

#include "platform/ui/WidgetWindow.h"
#include "project/dialogs/OptionPages.h"
#include "project/tree/KivTreeCtrl.h"

class CProjectCtrl;
class QFrame;
class QLineEdit;
class QPushButton;
class QGridLayout;

class CProjectPropertyDialog : public QDialog {
    Q_OBJECT
  public:
    enum { IDC_TREE = 1020, IDC_FRAME = 1021, IDC_DEFAULT = 1022, IDC_APPLY = 1023 };
    enum { kTimerPeriod = 100 };

    explicit CProjectPropertyDialog(QWidget* parent = nullptr);
    ~CProjectPropertyDialog() override;

    // Before DoModal: the controller switches to its temporary copy, and the
    // pages get the project item and the entry to show first.
    void Setup(CProjectCtrl& ctrl, HWND owner, int itemData, int itemIndex);
    // Creates the window (pages, tree, timer) without running it; false when
    // the pages could not be made. DoModal calls it.
    bool Create();
    int DoModal();

    CKivTreeCtrl* Tree() { return m_Tree; }
    IProjectOptionPages* Pages() { return m_pStep3.get(); }
    QTimer* RefreshTimer() { return &m_Timer; }
    HWND GetSafeHwnd() const { return m_Window.hwnd(); }

    void OnTimer();
    void OnSelchangedTree();
    void OnDefault();
    void OnApply();
    void OnOK();
    void OnCancel();

  protected:
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }

  private:
    void OnInitDialog();
    bool PagesShown() const;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    CKivTreeCtrl* m_Tree;
    QFrame* m_Frame;
    QGridLayout* m_PageLayout;
    std::unique_ptr<IProjectOptionPages> m_pStep3;
    CProjectCtrl* m_pCtrl = nullptr;
    HWND m_pOwner = 0;
    int m_nItemData = 0;
    int m_nItemIndex = -1;
    bool m_bCreated = false;
    bool m_bTemp = false;
    QTimer m_Timer;
    kiv::ui::MessageWindow m_Window;
};

class CProjectInfoDialog : public QDialog {
    Q_OBJECT
  public:
    enum { IDC_NAME = 1098, IDC_ALIAS = 1099, IDC_FOLDER = 1100 };
    // entry: a known-projects entry (project file in szPath, alias in szHeadPath).
    explicit CProjectInfoDialog(const KivItem& entry, QWidget* parent = nullptr);

    std::string m_strName;   // GBK
    std::string m_strFolder; // GBK
    std::string m_strAlias;  // GBK
};
