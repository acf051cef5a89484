#pragma once
// The dialog "设备驱动管理器": the installed drivers as a tree, the active one
// marked and expanded; add (from an install file), choose and remove a driver.
// OK (or WM_CLOSE sent to its bus handle) saves "drive.ini"; Cancel, Esc and
// the close box write nothing.
#include "abi/GlobalData.h"
#include "platform/ui/Form.h"
#include "platform/ui/WidgetWindow.h"
#include "plugins/drivermanager/DriverList.h"

#include <QPixmap>
#include <QPushButton>

#include <string>
#include <vector>

class QTreeWidgetItem;

namespace kiv::ui {
class TreeList;
}

namespace kiv::setupdesk {

class CDriverManagerDlg : public kiv::ui::Form {
  public:
    // Loads the list from "drive.ini" (the user's, else the program
    // folder's; see kDriveIni); OK saves it to the user's. The driver named
    // by szDriverFile is the active one.
    CDriverManagerDlg(GLOBALDATA* block, QWidget* owner = nullptr);
    ~CDriverManagerDlg() override;

    const std::vector<DriverEntry>& entries() const { return entries_; }
    int activeIndex() const { return active_; }
    kiv::ui::TreeList* tree() const { return tree_; }
    HWND hwnd() const { return window_.hwnd(); }

    // "添加驱动(&A)": false when the install failed. *why is then empty for a
    // damaged install file (the caller of the button shows 54051), else the
    // message (GBK) naming the driver file that could not be installed.
    bool InstallDriver(std::string* why);
    // "选择驱动(&D)": the selected line's driver becomes the active one.
    void ChooseSelected();
    // "卸载驱动(&R)": the selected line's driver leaves the list.
    void RemoveSelected();
    // "确定(&O)" and WM_CLOSE: save and end with OK.
    void Accept();

  protected:
    void FormCreate() override;
    void FormClose(int result) override;

  private:
    void FillTree();
    QTreeWidgetItem* AddDriverLines(int index);
    void RefreshMarks();
    void MakeActive(int index);
    QTreeWidgetItem* TopLine(int index) const;
    void ReleaseHandle();
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    GLOBALDATA* block_;
    kiv::ui::TreeList* tree_ = nullptr;
    QList<QPixmap> images_;
    std::vector<DriverEntry> entries_;
    int active_ = -1;
    bool firstAdd_ = true;
    std::string lastFolder_;
    bool installing_ = false;
    bool closeRequested_ = false;
    kiv::ui::MessageWindow window_;
};

} // namespace kiv::setupdesk
