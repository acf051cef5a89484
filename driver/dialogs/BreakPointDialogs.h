#pragma once
// The breakpoint manager and its two small dialogs: the group assignment of
// one breakpoint and the pass counter of the counted run.
#include "abi/GlobalData.h"
#include "driver/dialogs/BreakPointList.h"
#include "platform/ui/Form.h"

#include <vector>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QAction;
class QTabWidget;
class QLayout;

namespace kiv::ui {
class SpinEdit;
class TreeList;
} // namespace kiv::ui

namespace kiv::driver {

class Tq38Driver;

// "断点运行计数器": the pass count of a counted run, 0-255.
class TFrm_BPCount : public kiv::ui::Form {
    Q_OBJECT
  public:
    explicit TFrm_BPCount(QWidget* owner = nullptr);
    static constexpr int kMaximum = 255;
    void SetCount(int count);
    int Count() const;
    // OK: a value above the maximum becomes the maximum and the dialog stays open.
    bool CheckOk();
    kiv::ui::SpinEdit* Txt_BPCount() const { return spin_; }
    QPushButton* Cmd_OK() const { return ok_; }

  private:
    kiv::ui::SpinEdit* spin_;
    QPushButton* ok_;
};

// "断点属性": the four group boxes of one breakpoint.
class TFrm_BP_Attrib : public kiv::ui::Form {
    Q_OBJECT
  public:
    explicit TFrm_BP_Attrib(QWidget* owner = nullptr);
    // Set bits check their box; boxes are never cleared.
    void SetGroups(std::uint8_t groups);
    std::uint8_t Groups() const;
    QCheckBox* Chk_Group(int i) const { return boxes_[i]; }

  private:
    QCheckBox* boxes_[4];
};

// "断点管理器".
class TFrm_BPManager : public kiv::ui::Form {
    Q_OBJECT
  public:
    TFrm_BPManager(Tq38Driver& driver, QWidget* owner = nullptr);
    // Reads the control bytes, fills the list, then lets the controls write.
    void Load(GLOBALDATA* p, const DebugInfoReader& reader = {});

    kiv::ui::TreeList* TView_BreakPoint() const { return list_; }
    const std::vector<BreakPointRow>& rows() const { return rows_; }
    QAction* Action(const char* name) const;
    QCheckBox* Chk_BP_Ext() const { return ext_; }
    QRadioButton* Rad_BP_Addr(int i) const { return addr_[i]; }
    QRadioButton* Rad_BP_Ext_Trigger(int i) const { return trigger_[i]; }
    QGroupBox* Rad_BP_Ext_TriggerGroup() const { return triggerGroup_; }

    int _BP_Addr_Enable() const;
    void Set_BP_Addr_Enable(int item);
    bool _BP_Ext_Enable() const;
    void Set_BP_Ext_Enable(bool enable);
    int _BP_Ext_Trigger() const;
    void Set_BP_Ext_Trigger(int item);

    // The row actions on the focused row (index into rows()).
    void ToggleState();
    void EditAttributes();
    void RemoveFocused();
    void SetAll(bool disable);
    void RemoveAll();
    // A click in group column g (0-3) of a row.
    void ClickGroup(int row, int group);

  protected:
    void FormShow() override;

  private:
    void NewList(QWidget* sheet);
    QLayout* NewListButtons(QWidget* sheet);
    QWidget* NewSettingsSheet();
    void ConnectControls();
    int FocusedRow() const;
    void FillList();
    void RefreshRow(int row);
    void UpdateActions();
    void WriteControls();

    Tq38Driver& driver_;
    GLOBALDATA* p_ = nullptr;
    bool ready_ = false;
    std::vector<BreakPointRow> rows_;
    BreakPointControl control_;
    kiv::ui::TreeList* list_;
    QCheckBox* ext_;
    QRadioButton* addr_[2];
    QRadioButton* trigger_[2];
    QGroupBox* triggerGroup_;
    QTabWidget* pages_;
};

} // namespace kiv::driver
