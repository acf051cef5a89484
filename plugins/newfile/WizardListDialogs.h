#pragma once
// The small dialogs the wizard's lists add and change rows with: a macro
// (step 2, assembly), a segment (step 3, assembly), a function or a variable
// (step 3, C). OK checks the entry and closes with mrOk (modify) or adds and
// stays; "添加关闭" adds and closes with mrYes.
#include <string>
#include <vector>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include "plugin-common/forms/Base1.h"
#include "plugins/newfile/ScaffoldSettings.h"

namespace kiv::scaffold {

class TFrm_MarcoInfo : public kiv::plugin::TFrm_Base_1 {
  public:
    TFrm_MarcoInfo(QWidget* owner, bool modify);
    std::string Name() const;
    std::string Para() const;
    QLineEdit *Txt_Marco_Name, *Txt_Marco_Para;

  protected:
    void FormShow() override { Txt_Marco_Name->setFocus(); }

  private:
    void Accept(int result);
};

class TFrm_SegmentInfo : public kiv::plugin::TFrm_Base_1 {
  public:
    TFrm_SegmentInfo(QWidget* owner, int type, bool modify);
    SegmentRow Info() const;
    void SetInfo(const SegmentRow& r);
    QLineEdit* Txt_Name;
    QGroupBox* RBox_Parm;

  private:
    void Accept(int result);
    std::vector<QRadioButton*> params_;
};

class TFrm_FunctionInfo : public kiv::plugin::TFrm_Base_1 {
  public:
    TFrm_FunctionInfo(QWidget* owner, bool modify, bool variable);
    int Type() const;
    void SetType(int t);
    std::string Name() const;
    QLineEdit* Txt_Name;
    QLineEdit* Txt_Para = nullptr;
    QComboBox* Cmb_Type = nullptr;

  protected:
    void FormShow() override { Txt_Name->setFocus(); }

  private:
    void Accept(int result);
    bool variable_;
    std::vector<QRadioButton*> types_;
};

} // namespace kiv::scaffold
