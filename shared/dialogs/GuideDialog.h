#pragma once
// CGuideDialog: the frame of a step-by-step wizard. A picture on the left, a
// page area, and Back, Next, Finish and Cancel. The frame does no work of its
// own: a derived wizard supplies the pages and the step count through the
// overridable members, which the frame calls in a fixed order.
#include "platform/ui/WidgetWindow.h"

#include <QDialog>
#include <QPixmap>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;

class CGuideDialog : public QDialog {
    Q_OBJECT
  public:
    // Control ids of the wizard's template; they are also the object names.
    enum { IDC_PICTURE = 1000, IDC_PAGE_AREA = 1001, IDC_BACK = 1002, IDC_NEXT = 1003 };

    explicit CGuideDialog(QWidget* parent = nullptr);
    ~CGuideDialog() override;

    // Creates the window (InitCreate, then OnInitDialog) and runs it modally:
    // IDOK or IDCANCEL, or -1 when InitCreate stopped the creation.
    int DoModal();
    // Creation alone, for a wizard shown without a modal loop; false when
    // InitCreate stopped it. Calling it again does nothing.
    bool Create();

    QWidget* GetActivePage() const { return activePage_; }
    void SetActivePage(QWidget* page) { activePage_ = page; }
    // Puts page on the page area, hidden; the derived class calls it from InitPages.
    void AddPage(QWidget* page);

    // The window handle pages send UM_REFRESH_BUTTON to.
    HWND GetSafeHwnd() const { return window_.hwnd(); }

    QPushButton* BackButton() const { return back_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* FinishButton() const { return finish_; }
    QPushButton* CancelButton() const { return cancel_; }

    void OnGuideButtonBack();
    void OnGuideButtonNext();
    // UM_REFRESH_BUTTON: button 1 Back, 2 Next, 3 Finish enabled (enable != 0)
    // or disabled; other buttons do nothing.
    LRESULT OnRefrestButton(WPARAM button, LPARAM enable);

    int m_nCurStep = 0;
    int m_nStepCount = 0;
    QPixmap m_Bitmap;

  protected:
    virtual QWidget* GetShowPage() { return nullptr; }
    // Its result is the creation's: 0 goes on, -1 stops. A wizard must override it.
    virtual int InitCreate() { return -1; }
    virtual void InitShow() {}
    virtual void InitPages() {}
    // Finish closes the dialog only when this returns non-zero.
    virtual int DoOk() { return 1; }
    // Called before the dialog closes with IDCANCEL.
    virtual void Cancel() {}
    // Shows the page of m_nCurStep: 1 when a page is shown, 0 otherwise.
    virtual int SelCurStep();

    virtual void OnInitDialog();
    void OnOK();
    void OnCancel();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void reject() override;

  private:
    // The window's parts, in Tab order.
    void MakePicture();
    void MakePageArea();
    void MakeButtons();
    void LayOut(QFrame* separator);
    void OnShowWindow();

    QLabel* picture_;
    QFrame* pageArea_;
    QWidget* pageHost_;
    QGridLayout* pageLayout_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* finish_;
    QPushButton* cancel_;
    QWidget* activePage_ = nullptr;
    bool created_ = false;
    kiv::ui::MessageWindow window_;
};
