#pragma once
// The editor's find, replace, go-to and replace-confirmation dialogs. None
// of them searches: each keeps the find settings and the shared find and
// replace histories up to date and sends the view that opened it one of the
// view's messages by its window handle. Controls carry their ids as object
// names.
#include <functional>
#include <string>

#include <QDialog>

#include "platform/core/WindowTypes.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kiv::editor {

// Runs a dialog modally; tests replace it to drive the dialog instead.
using DialogRunner = std::function<int(QDialog&)>;
DialogRunner& EditDialogRunner();
int RunEditDialog(QDialog& dialog);

class CEditFindDlg : public QDialog {
    Q_OBJECT
  public:
    CEditFindDlg(HWND view, std::string initialText, QWidget* parent = nullptr);

    QComboBox* FindCombo() const { return m_pFind; }
    void OnFindNext();
    void OnMarkAll();
    void OnRemarkAll();
    void OnCancel();
    // Cancel, Esc and the close box take back the initial text opening pushed.
    void reject() override;

  private:
    // The dialog's parts, in Tab order.
    QLayout* MakeButtons();
    void MakeOptionGroups(QGridLayout* grid);
    void LoadOptions();
    bool CommonSteps();
    void InitFindWhat();

    QComboBox* m_pFind;
    QCheckBox *m_pCloseAfter, *m_pCaretAtEnd, *m_pMatchCase, *m_pWholeWord, *m_pMarkBlock, *m_pAround;
    QRadioButton *m_pUp, *m_pDown;
    HWND m_hView;
    bool m_bPending = false;
    std::string m_strInitial;
};

class CEditReplaceDlg : public QDialog {
    Q_OBJECT
  public:
    CEditReplaceDlg(HWND view, std::string initialText, bool selectionDefined, QWidget* parent = nullptr);

    QComboBox* FindCombo() const { return m_pFind; }
    QComboBox* ReplaceCombo() const { return m_pReplace; }
    void OnReplace();
    void OnReplaceAll();
    void OnCancel();
    // Cancel, Esc and the close box take back the initial text opening pushed.
    void reject() override;

  private:
    // The dialog's parts, in Tab order.
    QLayout* MakeButtons();
    void MakeOptionGroups(QGridLayout* grid);
    void LoadOptions(bool selectionDefined);
    bool CommonSteps();

    QComboBox *m_pFind, *m_pReplace;
    QCheckBox *m_pWholeWord, *m_pMatchCase, *m_pAsk, *m_pAround;
    QRadioButton *m_pSelection, *m_pWhole;
    HWND m_hView;
    bool m_bPushedNew = false;
};

class CReplaceConfirmDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CReplaceConfirmDlg(HWND view, QWidget* parent = nullptr);

  private:
    HWND m_hView;
};

class CEditGotoDlg : public QDialog {
    Q_OBJECT
  public:
    CEditGotoDlg(HWND view, int initialKind, QWidget* parent = nullptr);

    QComboBox* TargetCombo() const { return m_pTarget; }
    QListWidget* KindList() const { return m_pKinds; }
    int ChosenKind() const;
    // Whether the typing filter lets c through for the chosen row.
    bool AcceptsChar(QChar c) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void UpdateButtons();
    void Send(std::intptr_t value);

    QListWidget* m_pKinds;
    QComboBox* m_pTarget;
    QLineEdit* m_pShow;
    QPushButton *m_pGo, *m_pPrev, *m_pNext;
    HWND m_hView;
    int m_nInitialKind;
};

// Push text to the front of a history after removing the entry the combo
// box chose (or the one equal to the text ignoring case); with a pending
// new initial text at entry 0 and another choice, that entry goes too.
void ResetHistoryFromCombo(QComboBox* combo, bool find, bool pendingInitial);

} // namespace kiv::editor
