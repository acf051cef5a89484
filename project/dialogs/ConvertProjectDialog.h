#pragma once
// The conversion dialog ("转换提示"): the name and folder of the project that
// an import of another tool's project file creates, and whether its files are
// copied into the new project's folder.
#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;

class CConvertProjectDialog : public QDialog {
    Q_OBJECT
  public:
    enum {
        IDC_NAME = 1024,
        IDC_LOCATION = 1025,
        IDC_BROWSE = 1026,
        IDC_IMPORT_ALL = 2034,
        IDC_SOURCE = 2035
    };

    // path holds the source project file; after OK it holds the new project
    // file: the folder joined with the name and ".kpf". All texts GBK.
    CConvertProjectDialog(const char* workDirectory, std::string& path, QWidget* parent = nullptr);

    bool ImportAll() const { return m_bImportAll; }
    QLineEdit* NameEdit() const { return m_Name; }
    void OnBrowse();
    // The name follows the project-name rules; a refused name keeps the
    // dialog open with the focus on the name.
    void OnOK();

  protected:
    void accept() override { OnOK(); }

  private:
    std::string& m_strPath;
    std::string m_strLocation;
    bool m_bImportAll = false;
    QLineEdit* m_Source;
    QCheckBox* m_ImportAll;
    QLineEdit* m_Name;
    QLineEdit* m_Location;
};
