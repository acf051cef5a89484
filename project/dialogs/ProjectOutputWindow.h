#pragma once
// The export window ("导出项目") over the export dialog's logic
// (CProjectOutputDialog): the archive's name and folder.
#include <QDialog>

class CProjectOutputDialog;
class QLineEdit;

class CProjectOutputWindow : public QDialog {
    Q_OBJECT
  public:
    CProjectOutputWindow(CProjectOutputDialog& logic, QWidget* parent = nullptr);
    QLineEdit* NameEdit() const { return m_Name; }
    QLineEdit* FolderEdit() const { return m_Folder; }
    void OnBrowse();
    void OnOK();

  protected:
    void accept() override { OnOK(); }

  private:
    CProjectOutputDialog& m_Logic;
    QLineEdit* m_Name;
    QLineEdit* m_Folder;
};
