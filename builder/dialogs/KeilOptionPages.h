#pragma once
// The option pages of the project properties tab dialog: target, linker and
// output pages (the project-wide build settings of CKeilProjectItem), the
// assembler and C pages (one option record: the project-wide one or a
// file's own), the file page (one project file) and the blank page (a line
// of text for a group). Every control carries its id as object name.
//
// The pages write into what they were given at once; the properties dialog
// hands them the temporary copies, so Cancel drops the changes. Each page is
// registered on the message bus and answers UM_REFRESH_PAGE (1433) by going
// back to the defaults. Enter is swallowed; Esc closes the dialog around the
// page.
#include "builder/KeilProjectItem.h"
#include "builder/dialogs/KeilPageChecks.h"
#include "platform/ui/WidgetWindow.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CKeilOptionPage : public QWidget {
    Q_OBJECT
  public:
    CKeilOptionPage(int dialogId, QWidget* parent);
    virtual int Create(QWidget* parent);
    HWND GetSafeHwnd() const { return window_.hwnd(); }
    // UM_REFRESH_PAGE: the page's settings back to their defaults.
    virtual void OnRefreshPage() {}

    // The control with this id on the page (null when there is none).
    template <class T> T* Control(int id) const { return findChild<T*>(QString::number(id)); }
    // Gives the focus again to the control the last failed check named.
    void FocusFailedControl();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Shows a check's failure and gives the focus to the control it names.
    void ShowCheckFailure(const PageCheckResult& r);
    // The language of the tool-control texts: the configured tool mode.
    static int ToolMode(CKeilProjectItem* item);

    QLineEdit* NewEdit(int id);
    QCheckBox* NewCheck(int id, const char* utf8Label);
    QComboBox* NewList(int id);
    // A read-only box for a tool's control text.
    QPlainTextEdit* NewControlText(int id);
    // A label whose "&" letter moves the focus to its control.
    static QLabel* Buddy(const char* utf8, QWidget* control);

    bool filling_ = false;

  private:
    int failedControl_ = 0;
    kiv::ui::MessageWindow window_;
};

// Target page (9605): memory layout and code banking.
class CKeilTargetPage : public CKeilOptionPage {
    Q_OBJECT
  public:
    explicit CKeilTargetPage(QWidget* parent = nullptr);
    void LoadData(CKeilProjectItem* item);
    // Copies the controls into the target settings (BankBase and BankEnd are
    // written only by the check). The tab frame calls it when the user leaves
    // the page and on OK, not when the dialog closes: the settings may be
    // gone by then.
    void SaveData();
    // Checks the whole page; 1 valid, 0 after its message. The texts are
    // shown in their rewritten form.
    int CheckData();
    TargetPageTexts Texts() const;
    void OnRefreshPage() override;

  private:
    void NewControls();
    QLayout* ModelRows();
    QGroupBox* MemoryBox();
    QLayout* BankRows();
    void ConnectControls();
    void OnUseBank();
    void EnableBank();
    void SetTexts(const TargetPageTexts& t);
    CKeilProjectItem* item_ = nullptr;
    CKeilTargetCtrl* target_ = nullptr;
    QComboBox* ramSize_;
    QComboBox* ramModal_;
    QComboBox* programModal_;
    QComboBox* rtos_;
    QLineEdit* codeBase_[3];
    QLineEdit* codeLen_[3];
    QLineEdit* xdataBase_[3];
    QLineEdit* xdataLen_[3];
    QCheckBox* useBank_;
    QComboBox* bankCount_;
    QLineEdit* bankBase_;
    QLineEdit* bankEnd_;
};

// Linker page (9603): segment placement controls and the control text.
class CKeilLinkPage : public CKeilOptionPage {
    Q_OBJECT
  public:
    explicit CKeilLinkPage(QWidget* parent = nullptr);
    void LoadData(CKeilProjectItem* item);
    // The text of 1031: the target controls, then the linker controls.
    std::string ControlText() const;
    void OnRefreshPage() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnEdit(int id);
    void OnUseTargetLayout();
    void ShowRanges();
    void RefreshControlText();
    std::string* Member(int id) const;
    CKeilProjectItem* item_ = nullptr;
    CKeilLinkCtrl* link_ = nullptr;
    CKeilTargetCtrl* target_ = nullptr;
    QCheckBox* useTarget_;
    QPlainTextEdit* controls_;
};

// Output page (9604): image names and folder, fill byte, commands.
class CKeilOutputPage : public CKeilOptionPage {
    Q_OBJECT
  public:
    explicit CKeilOutputPage(QWidget* parent = nullptr);
    void LoadData(CKeilProjectItem* item);
    // Checks the output name and the fill byte; 1 valid, 0 after its message.
    int CheckData();
    void OnRefreshPage() override;
    // When the user has not typed an output name: the project's name and
    // Output folder, the image paths recomputed, the page reloaded.
    void SetOutPutFileInit();
    bool UserSetName() const { return userSetName_; }

  private:
    void NewControls();
    void LayOut();
    void ConnectControls();
    void Fill();
    void RecomputeImages();
    void OnNameChanged();
    void OnBrowsePath();
    void OnBrowseCommand(QLineEdit* edit);
    void EnableControls();
    CKeilProjectItem* item_ = nullptr;
    CKeilOutPutCtrl* output_ = nullptr;
    bool userSetName_ = false;
    QCheckBox* hex_;
    QCheckBox* bin_;
    QLineEdit* hexPath_;
    QLineEdit* binPath_;
    QLineEdit* name_;
    QLineEdit* path_;
    QLineEdit* fill_;
    QCheckBox* before_;
    QCheckBox* after_;
    QLineEdit* beforeExe_;
    QLineEdit* afterExe_;
    QPushButton* browsePath_;
    QPushButton* beforeBrowse_;
    QPushButton* afterBrowse_;
};

// Assembler (9601) and C (9602) pages: one option record. from is the
// project-wide record when a file's own options are edited, else null. Both
// pages edit the same define, undefine, include-path and misc fields and
// show the tool's control text.
class CKeilToolPage : public CKeilOptionPage {
    Q_OBJECT
  public:
    void LoadData(KivItem* record, CKeilTargetCtrl* target, KivItem* from);
    KivItem* GetRecord() const { return record_; }
    std::string ControlText() const;
    void OnRefreshPage() override;

  protected:
    // The tool's control text from (record, target, file's own record) and
    // the reset of a record to its defaults (from: the project-wide one).
    using BuildControls = std::string (*)(const KivItem*, const CKeilTargetCtrl*, const KivItem*, bool);
    using InitRecord = void (*)(KivItem*, const KivItem*);
    struct SharedIds {
        int useSet;
        const char* useSetLabel;
        int set, useReset;
        const char* useResetLabel;
        int reset, headPath, misc, controls;
    };
    CKeilToolPage(int dialogId, BuildControls build, InitRecord init, QWidget* parent);
    // Makes the shared controls; a page calls it after making its own, so
    // that Tab visits its own first.
    void NewSharedControls(const SharedIds& ids);
    // Lays the shared controls out from row on, the control text last.
    void AddSharedRows(QGridLayout* grid, int row);
    void showEvent(QShowEvent* event) override;
    // The page's own controls from and to the record.
    virtual void FillOwn() = 0;
    virtual void StoreOwn() = 0;
    void Fill();
    void Changed();

    KivItem* record_ = nullptr;

  private:
    void EnableTexts();
    BuildControls build_;
    InitRecord init_;
    CKeilTargetCtrl* target_ = nullptr;
    KivItem* from_ = nullptr;
    QCheckBox* useSet_ = nullptr;
    QLineEdit* set_ = nullptr;
    QCheckBox* useReset_ = nullptr;
    QLineEdit* reset_ = nullptr;
    QLineEdit* headPath_ = nullptr;
    QLineEdit* misc_ = nullptr;
    QPlainTextEdit* controls_ = nullptr;
};

class CKeilAsmPage : public CKeilToolPage {
    Q_OBJECT
  public:
    explicit CKeilAsmPage(QWidget* parent = nullptr);

  private:
    void FillOwn() override;
    void StoreOwn() override;
    QCheckBox* mod51_;
};

class CKeilC51Page : public CKeilToolPage {
    Q_OBJECT
  public:
    explicit CKeilC51Page(QWidget* parent = nullptr);

  private:
    void FillOwn() override;
    void StoreOwn() override;
    QComboBox* level_;
    QComboBox* emphasis_;
    QCheckBox* src_;
    QCheckBox* noAregs_;
};

// File page (9606): one project file's properties.
class CKeilFilePage : public CKeilOptionPage {
    Q_OBJECT
  public:
    explicit CKeilFilePage(QWidget* parent = nullptr);
    void LoadData(KivItem* file, CKeilTargetCtrl* target);
    KivItem* GetFile() const { return file_; }
    void OnRefreshPage() override;

  private:
    void OnType(int index);
    int Group() const { return file_ ? file_->nCode & 0x0F : 0; }
    KivItem* file_ = nullptr;
    CKeilTargetCtrl* target_ = nullptr;
    QLineEdit* path_;
    QComboBox* type_;
    QLineEdit* length_;
    QLineEdit* time_;
    QComboBox* bank_;
    QCheckBox* exclude_;
    QCheckBox* debug_;
};

// Blank page (9607): one line of text.
class CKeilBlankPage : public CKeilOptionPage {
    Q_OBJECT
  public:
    explicit CKeilBlankPage(QWidget* parent = nullptr);
    void SetText(const char* gbkText);

  private:
    QLabel* text_;
};

// Copies an edit's text (GBK) into a fixed field of a record, cut on a
// character boundary to the field's room (127 or 255 bytes).
template <std::size_t N> void StorePageText(char (&field)[N], const std::string& gbk) {
    kiv::GbkCopyToField(field, gbk);
}
