#pragma once
// Find in project ("项目中查找") and find in files ("在文件中查找"): the
// windows over the search engine, its option values and its histories. Each
// loads the options when it opens, stores a box into them when it is
// clicked, stores its texts in the histories on the find button and then
// runs the search, whose lines go to the find-in-files pane.
#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class CProjectCtrl;
struct FindOptions;

class CProjectFindDialog : public QDialog {
    Q_OBJECT
  public:
    enum {
        IDC_IGNORE_COMMENT = 1079,
        IDC_ONLY_COMMENT = 1080,
        IDC_TYPE_LIMIT = 1084,
        IDC_ONLY_SOURCE = 1087,
        IDC_ONLY_HEADER = 1088,
        IDC_WHOLE_WORD = 1096,
        IDC_CLEAR_PANE = 1097,
        IDC_MATCH_CASE = 9007,
        IDC_TEXT = 9016,
        IDC_TYPES = 9017,
        IDC_FIND = 9019
    };
    // text: GBK, the word at the editor's caret.
    CProjectFindDialog(const char* text, QWidget* owner = nullptr);
    QComboBox* TextCombo() const { return m_Text; }
    QComboBox* TypesCombo() const { return m_Types; }
    QCheckBox* Box(int id) const;
    // Empty texts leave the dialog open; otherwise the texts are stored and
    // the dialog closes with IDOK.
    void OnFind();
    // Runs the project search with the histories' first entries (GBK paths
    // of the source and header groups); the number of matched lines.
    static int Search(const std::vector<std::string>& sources, const std::vector<std::string>& headers);

  private:
    void LoadOptions();
    QComboBox* m_Text;
    QComboBox* m_Types;
    QPushButton* m_Find;
};

class CFilesFindDialog : public QDialog {
    Q_OBJECT
  public:
    enum {
        IDC_FOLDER = 1090,
        IDC_TEXT = 1091,
        IDC_FIND = 1092,
        IDC_MATCH_CASE = 1093,
        IDC_IGNORE_COMMENT = 1094,
        IDC_ONLY_COMMENT = 1095,
        IDC_WHOLE_WORD = 9006,
        IDC_TYPES = 9018,
        IDC_BROWSE = 9034,
        IDC_SUBFOLDERS = 9036,
        IDC_CLEAR_PANE = 9037
    };
    // text, folder: GBK; folder is the initial folder (empty: the current one).
    CFilesFindDialog(const char* text, const char* folder, QWidget* owner = nullptr);
    QComboBox* TextCombo() const { return m_Text; }
    QComboBox* TypesCombo() const { return m_Types; }
    QComboBox* FolderCombo() const { return m_Folder; }
    QCheckBox* Box(int id) const;
    void OnFind();
    void OnBrowse();
    static int Search();

  private:
    void LoadOptions();
    QComboBox* m_Text;
    QComboBox* m_Types;
    QComboBox* m_Folder;
    QPushButton* m_Find;
};

// The find entry points: the dialog, then (on its find button) the search.
// IDOK when a search ran.
int RunProjectFindDialog(CProjectCtrl* ctrl, const char* text, QWidget* owner = nullptr);
int RunFilesFindDialog(const char* text, const char* folder, QWidget* owner = nullptr);
