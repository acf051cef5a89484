#pragma once
// The new-project wizard: tool format, name and place, the tool options, the
// members of the four file groups and a summary. Every page edits the
// controller's temporary copy of the project directly; the controller keeps
// or drops that copy when the wizard ends.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/WidgetWindow.h"
#include "project/dialogs/OptionPages.h"
#include "shared/KivGroup.h"
#include "shared/dialogs/GuideDialog.h"

class CProjectCtrl;
class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

// Step 0 (9500): the tool format. UBROF cannot go further.
class CToolFormatPage : public QWidget {
    Q_OBJECT
  public:
    enum { IDC_OMF = 1000, IDC_UBROF = 1001 };
    explicit CToolFormatPage(QWidget* parent = nullptr);
    void SetData(KivProject* record, HWND wizard);
    void OnFormat(int value);
    int m_nFormat = -1;

  private:
    QRadioButton* m_Omf;
    QRadioButton* m_Ubrof;
    KivProject* m_pRecord = nullptr;
    HWND m_hWizard = 0;
};

// Step 1 (9501): name, folder, description, alias and header path.
class CProjectLocationPage : public QWidget {
    Q_OBJECT
  public:
    enum {
        IDC_LOCATION = 1002,
        IDC_DEPICT = 1003,
        IDC_BROWSE_FOLDER = 1004,
        IDC_NAME = 1005,
        IDC_HEAD_PATH = 1006,
        IDC_BROWSE_HEAD = 1007,
        IDC_ALIAS = 1008
    };
    explicit CProjectLocationPage(QWidget* parent = nullptr);
    void SetData(const char* baseFolder, KivProject* record, CProjectCtrl* ctrl, HWND wizard);
    // The name rules, a project file that exists already and the known-projects
    // list; a failure shows its message and puts the focus on the name.
    bool Validate();
    void OnBrowseFolder();
    void OnBrowseHeadPath();

    QLineEdit* NameEdit() const { return m_Name; }
    QLineEdit* AliasEdit() const { return m_Alias; }
    QLineEdit* LocationEdit() const { return m_Location; }
    int m_bAliasEdited = 0;
    std::string m_strBaseFolder;

  private:
    void OnNameChanged();
    void Recompute();

    QLineEdit* m_Name;
    QLineEdit* m_Location;
    QPlainTextEdit* m_Depict;
    QLineEdit* m_Alias;
    QLineEdit* m_HeadPath;
    KivProject* m_pRecord = nullptr;
    CProjectCtrl* m_pCtrl = nullptr;
    HWND m_hWizard = 0;
};

// One group's files (9503): path, language and compile order.
class CFileGroupListPage : public QWidget {
    Q_OBJECT
  public:
    enum { IDC_LIST = 1018 };
    CFileGroupListPage(CProjectCtrl& ctrl, unsigned char group, QWidget* parent = nullptr);
    unsigned char Group() const { return m_nGroup; }
    QTableWidget* List() const { return m_List; }
    HWND GetSafeHwnd() const { return m_Window.hwnd(); }
    int SelectedRow() const;
    void SelectRow(int row);

    void Refresh();
    void OnDelete();
    void OnUp();
    void OnDown();
    // Called when the selection changes (not for the output group).
    std::function<void()> onSelectionChanged;

  private:
    void Move(int row, int to, int newRow);
    void SetRow(int row, const KivItem& entry, bool pathAndLanguage);

    CProjectCtrl& m_Ctrl;
    unsigned char m_nGroup;
    QTableWidget* m_List;
    kiv::ui::MessageWindow m_Window;
};

// Step 3 (9502): the four groups on tabs with their buttons.
class CFileGroupsPage : public QWidget {
    Q_OBJECT
  public:
    enum {
        IDC_UP = 1009,
        IDC_TAB = 1010,
        IDC_IMPORT = 1012,
        IDC_DELETE = 1013,
        IDC_DOWN = 1014,
        IDC_NEW = 1015,
        IDC_ADD = 1016,
        IDC_AUTO_ADD = 1017
    };
    CFileGroupsPage(CProjectCtrl& ctrl, QWidget* parent = nullptr);
    // Tabs named after the model's groups; the current group's tab shown.
    void InitGroups();
    void SelectGroup(int group); // 1..4
    CFileGroupListPage* ListPage(int group) const { return m_Lists[group - 1]; }
    CFileGroupListPage* ShownPage() const;
    QPushButton* ButtonById(int id) const;
    void UpdateButtons();
    int m_nCurGroup = 1;

  private:
    void OnAdd(int import);
    void OnNew();
    void OnAutoAdd();

    CProjectCtrl& m_Ctrl;
    QTabWidget* m_Tab;
    CFileGroupListPage* m_Lists[4];
    QPushButton* m_Add;
    QPushButton* m_Import;
    QPushButton* m_Delete;
    QPushButton* m_Up;
    QPushButton* m_Down;
    QPushButton* m_New;
    QPushButton* m_AutoAdd;
};

// Step 4 (9504): what will be made, rebuilt on every visit.
class CProjectSummaryPage : public QWidget {
    Q_OBJECT
  public:
    enum { IDC_SUMMARY = 1019 };
    explicit CProjectSummaryPage(QWidget* parent = nullptr);
    void SetData(CKivGroup* model) { m_pModel = model; }
    void Build();
    std::string m_strSummary; // GBK, lines end in CR LF

  private:
    QPlainTextEdit* m_Text;
    CKivGroup* m_pModel = nullptr;
};

class CNewProjectDialog : public CGuideDialog {
    Q_OBJECT
  public:
    // initialFolder: the folder under which the project's folder is proposed;
    // when it does not exist, the user's home folder (else the current one).
    CNewProjectDialog(CProjectCtrl& ctrl, const char* initialFolder, QWidget* parent = nullptr);
    ~CNewProjectDialog() override;

    int IsNewProjectOK() const { return m_bFinished; }
    void SetPicture(int id);
    int PictureId() const { return m_nPicture; }

    CToolFormatPage* FormatPage() const { return m_pFormat; }
    CProjectLocationPage* LocationPage() const { return m_pLocation; }
    IProjectOptionPages* OptionPages() const { return m_pStep3.get(); }
    CFileGroupsPage* GroupsPage() const { return m_pGroups; }
    CProjectSummaryPage* SummaryPage() const { return m_pSummary; }
    const std::string& InitialFolder() const { return m_strInitialFolder; }

  protected:
    int InitCreate() override;
    void InitShow() override;
    void InitPages() override;
    QWidget* GetShowPage() override;
    int SelCurStep() override;
    int DoOk() override;

  private:
    CProjectCtrl& m_Ctrl;
    std::unique_ptr<IProjectOptionPages> m_pStep3;
    CToolFormatPage* m_pFormat = nullptr;
    CProjectLocationPage* m_pLocation = nullptr;
    QWidget* m_pOptions = nullptr; // the option pages' window, or an empty page
    CFileGroupsPage* m_pGroups = nullptr;
    CProjectSummaryPage* m_pSummary = nullptr;
    std::string m_strInitialFolder;
    int m_bFinished = 0;
    int m_nPicture = 0;
    KivProject* m_pProject = nullptr;
};
