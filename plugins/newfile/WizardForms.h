#pragma once
// The new-file wizard's form, its step frames and the list dialogs. The
// frames only hold controls and publish their values; the rules and the
// generators live in StepRules and the generator files.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>
#include <string>

#include "platform/ui/Editors.h"
#include "platform/ui/TreeList.h"
#include "plugin-common/forms/Base1.h"
#include "plugin-common/forms/HexEdit.h"
#include "plugins/newfile/ScaffoldSettings.h"

class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace kiv::scaffold {

class TFrame_Step_0 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame_Step_0(QWidget* parent);
    int Kind() const;
    void SetKind(int kind);
    std::string FileName() const; // trimmed, GBK
    QRadioButton *Rad_Asm, *Rad_C;
    QLineEdit *Txt_FileName, *Txt_ExtFileName;
    QPlainTextEdit *Txt_Desc_Asm, *Txt_Desc_C;
};

class TFrame_Step_1 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame_Step_1(QWidget* parent);
    void Read(Settings& s) const;
    void UpdateSerial();  // enabling of the serial sheet
    void RecomputeBaud(); // Txt_Serial_Baud
    QTabWidget* Page;
    struct Source {
        QCheckBox *init, *routing;
        QComboBox* regGroup;
        QLabel* regGroupLabel;
        QRadioButton *priorityLow, *priorityHigh;
    } src[kSourceCount];
    QRadioButton *Rad_Int0_LowExec, *Rad_Int0_DownExec, *Rad_Int1_LowExec, *Rad_Int1_DownExec;
    struct Timer {
        QComboBox* model;
        QLabel* modelLabel;
        QRadioButton *time, *count;
        QCheckBox* gate;
    } timer[2];
    QComboBox* Cmb_Serial_Model;
    QCheckBox *Chk_Serial_Receive, *Chk_Serial_Host, *Chk_Serial_BaudDouble, *Chk_Serial_BaudMaker;
    kiv::plugin::THexEdit* Txt_Serial_LoadValue;
    kiv::ui::UpDown* UD_Serial_LoadValue;
    QRadioButton* Rad_Serial_Rate[5];
    QLineEdit *Txt_Serial_InputBaud, *Txt_Serial_Baud;

  private:
    // The groups of a source's sheet, in Tab order.
    void AddSourceRows(int x, QWidget* sheet, QGridLayout* grid);
    void AddTriggerRow(int x, QWidget* sheet, QGridLayout* grid);
    void AddTimerRows(int x, QWidget* sheet, QGridLayout* grid);
    void AddSerialRows(QWidget* sheet, QGridLayout* grid);
    void ConnectSerial();
    bool reentry_ = false;
};

class TFrame_Step_2_0 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame_Step_2_0(QWidget* parent);
    void Read(Settings& s) const;
    void UpdateEnabling();
    QCheckBox *Chk_Include_SFR, *Chk_Include_Inc, *Chk_Include_MainCode, *Chk_Include_Set, *Chk_Include_ReSet,
        *Chk_Include_Marco;
    QComboBox* Cmb_Include_SFR;
    QLineEdit *Txt_Include_Set, *Txt_Include_ReSet;
    kiv::ui::TreeList* TView_Marco;
    QPushButton *Cmd_Code_New, *Cmd_Code_Delete, *Cmd_Code_Modify;
    std::vector<std::string> otherNames; // segment names, for the uniqueness check
    void AddMacro();
    void ModifyMacro();

  private:
    // The groups of the page, in Tab order.
    QHBoxLayout* ControlRow(const char* control, const char* name, QCheckBox*& check, QLineEdit*& edit);
    void AddMacroRows(QVBoxLayout* v);
    void AddIncludeRows(QVBoxLayout* v);
    void ConnectControls();
};

class TFrame_Step_2_1 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame_Step_2_1(QWidget* parent);
    void Read(Settings& s) const;
    QCheckBox *Chk_Include_SFR, *Chk_Include_H;
    QComboBox* Cmb_Include_SFR;
    QCheckBox* Chk_Template_H[kStdHeaderCount];
};

class TFrame_Step_3_0 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame_Step_3_0(QWidget* parent);
    void Read(Settings& s) const;
    std::vector<std::string> AllNames() const;
    QTabWidget* Page_Segment;
    kiv::ui::TreeList* lists[kSegmentTypes];
    std::vector<std::string> macroNames; // for the uniqueness check
    void AddSegment();
    void ModifySegment();
    void DeleteSegment();
};

class TFrame_Step_3_1 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame_Step_3_1(QWidget* parent);
    void Read(Settings& s) const;
    void SetFileName(const QString& name);
    kiv::ui::TreeList* TView_Function;
    QTreeWidgetItem* root;
    QCheckBox* Chk_MainFunction;
    QPushButton *Cmd_Function_New, *Cmd_Value_New, *Cmd_Function_Delete, *Cmd_Function_Modify;
    void AddFunction();
    void AddVariable();
    void ModifyRow();
    void DeleteRow();
    void Redraw();
};

class TFrame_Step_4 : public QFrame {
    Q_OBJECT
  public:
    explicit TFrame_Step_4(QWidget* parent);
    QLabel *Lab_Title_1, *Lab_Title_2;
    QPlainTextEdit *Memo_Code, *Memo_Head;
};

class TFrm_NewFile : public kiv::plugin::TFrm_Base_1 {
    Q_OBJECT
  public:
    TFrm_NewFile(QWidget* owner, HWND host);
    void SetFileGroup(int group) { FFrame_Step_0->SetKind(group); }
    void SetFilePath(const std::string& folder) { folder_ = folder; }
    // The caller's question about each file (full path, GBK) before any is
    // written: false refuses it, the caller having said why.
    void SetFileCheck(std::function<bool(const std::string&)> check) { check_ = std::move(check); }
    int StepIndex() const { return step_; }
    void SetStepIndex(int index);
    std::string CodeFileName() const;
    std::string HeadFileName() const;
    Settings CurrentSettings() const;
    // The header was written by this wizard's Finish.
    bool HeadWritten() const { return headWritten_; }

    TFrame_Step_0* FFrame_Step_0;
    TFrame_Step_1* FFrame_Step_1;
    TFrame_Step_2_0* FFrame_Step_2_0;
    TFrame_Step_2_1* FFrame_Step_2_1;
    TFrame_Step_3_0* FFrame_Step_3_0;
    TFrame_Step_3_1* FFrame_Step_3_1;
    TFrame_Step_4* FFrame_Step_4;
    QPushButton *Cmd_Cancel, *Cmd_Pre, *Cmd_Next, *Cmd_Finish;

    void Cmd_NextClick();
    void Cmd_PreClick();
    void Cmd_FinishClick();

  private:
    bool Validate(bool finishing);
    // Whether the caller takes every file these settings write; on a
    // refusal the name box on step 0 takes the focus.
    bool CallerTakesFiles(const Settings& s);
    void Generate();
    QFrame* FrameOf(int index) const;
    std::string folder_;
    std::function<bool(const std::string&)> check_;
    int step_ = 0;
    Generated generated_;
    bool headWritten_ = false;
};

} // namespace kiv::scaffold
