#pragma once
// TFrm_Base_0: the base of the address-entry dialogs. It centres itself on
// the host's main window and offers two input modes: 0, ordinary text typed
// from the left, and 1, calculator-style hexadecimal typed in from the right.
#include "platform/ui/Form.h"
#include "platform/core/WindowTypes.h"

#include <functional>

class QGroupBox;
class QLabel;
class QRadioButton;

namespace kiv::plugin {

class TFrm_Base_0 : public kiv::ui::Form {
    Q_OBJECT
  public:
    explicit TFrm_Base_0(QWidget* owner = nullptr, HWND hostMainWindow = 0);

    int _InputModel() const { return inputModel_; }
    // Stores the mode, shows Img_PC only in mode 0 and Img_Calc only in mode 1,
    // selects the mode in GBox_B and then calls DoInputModelChange (on every
    // set, also when the mode stays the same).
    void Set_InputModel(int mode);

    // Fired by DoInputModelChange with the form as sender when assigned.
    std::function<void(QObject* sender)> OnInputModelChange;

    QLabel* Img_Calc() const { return imgCalc_; }
    QLabel* Img_PC() const { return imgPc_; }
    QGroupBox* GBox_B() const { return group_; }
    // The group's item index (-1 when none is checked).
    int GBox_BItemIndex() const;

  protected:
    virtual void DoInputModelChange();
    // The first number field of the shown kind; it takes what is typed when
    // the form shows (null: none).
    virtual QWidget* FirstField() const { return nullptr; }
    // Focuses FirstField; a mode-0 text is selected, so typing replaces it.
    void FocusFirstField();
    void FormCreate() override;
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    HWND host_;
    int inputModel_ = 0;
    QLabel* imgCalc_;
    QLabel* imgPc_;
    QGroupBox* group_;
    QRadioButton* items_[2];
};

} // namespace kiv::plugin
