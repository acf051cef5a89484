#pragma once
// The breakpoint manager window and its address-entry form.
#include "abi/GlobalData.h"
#include "platform/ui/Form.h"
#include "plugins/breakpoints/BreakPointFile.h"

#include <QFrame>

#include <vector>

class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kiv::ui {
class TreeList;
}

namespace kiv::haltlist {

// "添加断点": a code address of at most four hexadecimal digits.
class TFrm_Add_BreakPoint : public kiv::ui::Form {
  public:
    // advanced: whether Cmd_Advance is offered.
    explicit TFrm_Add_BreakPoint(bool advanced, QWidget* owner = nullptr);
    // The field read as hexadecimal; setting 0 empties the field.
    int Address() const;
    void SetAddress(int address);

  protected:
    void FormShow() override;

  private:
    void ToggleAdvanced();
    QLineEdit* address_;
    QPushButton* advance_;
    QListWidget* list_;
    QRadioButton* global_;
    QRadioButton* local_;
    bool advancedShown_ = false;
};

// The page of address breakpoints: the list of the project's breakpoint
// file and its buttons.
class TFrame_BreakPoint_1 : public QFrame {
  public:
    TFrame_BreakPoint_1(QWidget* parent, HWND window);
    // Reads the project's breakpoint file, sets each listed address and fills the list.
    void Load(GLOBALDATA* block);
    kiv::ui::TreeList* list() const { return list_; }

  private:
    void NewList(QWidget* sheet);
    QLayout* NewListButtons(QWidget* sheet);
    QWidget* NewExteriorSheet();
    void Fill();
    void UpdateStateButton();
    void SetView(bool bySource);
    void AddBreakPoints();

    HWND window_;
    GLOBALDATA* block_ = nullptr;
    std::vector<BreakPointRecord> records_;
    kiv::ui::TreeList* list_;
    QPushButton* state_;
    QRadioButton* viewSource_;
    QRadioButton* viewAddress_;
};

// "断点管理": the frame, shown once it is loaded.
class TFrm_BreakPointManager : public kiv::ui::Form {
  public:
    TFrm_BreakPointManager(HWND window, QWidget* owner = nullptr);
    TFrame_BreakPoint_1* frame() const { return frame_; }

  private:
    TFrame_BreakPoint_1* frame_;
};

} // namespace kiv::haltlist
