#pragma once
// The add-files dialog: a multi-select open-file dialog with three radio
// buttons for the target group. Every confirmed selection goes to the owner
// window as UM_ADD_FILE and the dialog stays open, so the user can add files
// to several groups in one visit; "关闭" ends it.
#include "platform/core/WindowTypes.h"

#include <QFileDialog>

#include <string>
#include <vector>

class QRadioButton;
class QPushButton;

class CKivFileDialog : public QFileDialog {
    Q_OBJECT
  public:
    enum {
        IDC_SOURCE_GROUP = 1004,
        IDC_HEADER_GROUP = 1005,
        IDC_LIBRARY_GROUP = 1006,
        IDC_APPLY_CLOSE = 5015
    };

    // groupKind: low nibble 1 source, 2 header, 3 library; the high nibble is
    // passed through unchanged. filters[0] is the native filter list.
    CKivFileDialog(HWND owner, const char* initialFolder, const std::string& title,
                   const std::vector<std::string>& filters, long groupKind);

    long GroupKind() const { return kind_; }
    int RadioChoice() const { return radio_; }
    // The paths of the last confirmed selection (valid while UM_ADD_FILE runs
    // and afterwards until the next one).
    const std::vector<std::string>& SelectedPaths() const { return selected_; }
    QRadioButton* GroupButton(int index) const { return radios_[index]; }

    // Confirms the current selection: the owner gets UM_ADD_FILE (wParam the
    // group kind, lParam the address of the std::vector<std::string> of full
    // paths) and the dialog stays open. A selection that is no set of files
    // (a folder typed in) is left to the file dialog, which opens the folder.
    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnGroupClicked(int radio);

    HWND owner_;
    long kind_;
    std::vector<std::string> filters_;
    int radio_ = -1;
    std::vector<std::string> selected_;
    QRadioButton* radios_[3];
    QPushButton* applyClose_;
};

// Runs the add-files dialog modally; the results go to owner (see above).
void GetOpenFiles(HWND owner, const char* initialFolder, const std::string& title,
                  std::vector<std::string>& filters, long groupKind);
