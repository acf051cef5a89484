#pragma once
// The base of the system's dialog forms: a modal result, Esc and Enter mapped
// to the cancel and default buttons, the close box as Cancel, and hooks run
// when the form is first shown, on every showing and when it closes.
#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QPushButton>

namespace kiv::ui {

enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

class Form : public QDialog {
    Q_OBJECT
  public:
    explicit Form(QWidget* owner = nullptr);

    // Runs the form modally; returns its modal result.
    int ShowModal();
    int modalResult() const { return modalResult_; }
    // Setting a result other than mrNone closes a modal form with it.
    void setModalResult(int result);

    // A click on button sets the form's modal result to result (mrNone: the
    // click only runs its own handlers).
    void SetButtonResult(QAbstractButton* button, int result);
    // Esc clicks the cancel button (or gives mrCancel when there is none);
    // Enter clicks the default button when it is enabled.
    void SetCancelButton(QAbstractButton* button);
    void SetDefaultButton(QPushButton* button);
    QAbstractButton* cancelButton() const { return cancel_; }
    QPushButton* defaultButton() const { return default_; }

    // Runs FormDestroy and deletes the form from the event loop, the way a
    // form frees itself.
    void Release();

    // Places the form's centre on the centre of widget's window (the screen's
    // centre without one); coordinates rounded toward zero, then moved as far
    // as it takes to keep the form inside the screen.
    void CentreOn(const QWidget* widget);

  signals:
    void formShown();

  protected:
    // Run once, just before the form is shown for the first time.
    virtual void FormCreate() {}
    // Run on every showing, after FormCreate.
    virtual void FormShow() {}
    // Run when the form closes, with the modal result it closes with.
    virtual void FormClose(int result) {}
    // Run by Release, before the form goes.
    virtual void FormDestroy() {}

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

  private:
    int modalResult_ = mrNone;
    bool created_ = false;
    QPointer<QAbstractButton> cancel_;
    QPointer<QPushButton> default_;
};

} // namespace kiv::ui
