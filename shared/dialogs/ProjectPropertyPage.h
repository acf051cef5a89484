#pragma once
// CProjectPropertyPage: shows and edits a project record. It writes straight
// into the record it was given (the properties dialog gives it the temporary
// copy, so Cancel throws the changes away).
#include "shared/KivGroup.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CProjectPropertyPage : public QWidget {
    Q_OBJECT
  public:
    enum {
        IDC_ALIAS = 1010,
        IDC_DESCRIPTION = 1011,
        IDC_HEAD_PATH = 1012,
        IDC_HEAD_PATH_BROWSE = 1013,
        IDC_FORMAT = 5011,
        IDC_NAME = 5012,
        IDC_LOCATION = 5013,
    };

    explicit CProjectPropertyPage(QWidget* parent = nullptr);
    virtual int Create(QWidget* parent);

    // Keeps the record and fills the controls from it.
    void SetDataCtrl(KivProject* project);
    void InitPage();

    void OnChangeProjectByname();
    void OnChangeProjectDepicion();
    void OnChangeProjectHeadPath();
    // "浏览": the folder picker at the header folder; OK stores the choice.
    void OnButtonProjectHeadPath();

    QLineEdit* AliasEdit() const { return alias_; }
    QPlainTextEdit* DescriptionEdit() const { return description_; }
    QLineEdit* HeadPathEdit() const { return headPath_; }

  private:
    KivProject* project_ = nullptr;
    bool filling_ = false;
    QLineEdit* alias_;
    QPlainTextEdit* description_;
    QLineEdit* format_;
    QLineEdit* name_;
    QLineEdit* location_;
    QLineEdit* headPath_;
    QPushButton* browse_;
};
