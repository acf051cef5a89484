/*
 * Gives the Keil option pages their shared behaviour: message hookup, keyboard handling, failure
 * reporting and small factories for child controls. The factories store the numeric control id as
 * the object name, and FocusFailedControl reaches a control again by such an id. A failed check
 * goes through ShowCheckFailure, which reports it, remembers the control and then moves the focus
 * there.
 */
#include "builder/dialogs/KeilOptionPages.h"

#include "abi/Messages.h"
#include "builder/KeilStrings.h"
#include "platform/core/UserInteraction.h"
#include "platform/ui/Utf8Text.h"
#include "shared/HostHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using kiv::ui::U;

CKeilOptionPage::CKeilOptionPage(int dialogId, QWidget* parent) : QWidget(parent) {
    RegisterKivKeilStrings();
    setObjectName(QString::number(dialogId));
    // Turns UM_REFRESH_PAGE into a call of the virtual-style hook OnRefreshPage; other messages
    // get 0. The callback captures this, so the registration must not outlive the page.
    window_.Register(
        [this](UINT message, WPARAM, LPARAM) -> LRESULT {
            if (message == UM_REFRESH_PAGE) OnRefreshPage();
            return 0;
        },
        this);
}

int CKeilOptionPage::Create(QWidget* parent) {
    setParent(parent);
    return 1;
}

// Accepting Enter and Esc here keeps them from travelling on to the parent widgets. Other keys
// take the normal QWidget route.
void CKeilOptionPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A page has no default button: Enter does nothing.
        event->accept();
        return;
    case Qt::Key_Escape:
        // Esc cancels the whole dialog the page lives in, not just the page.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* dialog = qobject_cast<QDialog*>(w)) {
                dialog->reject();
                event->accept();
                return;
            }
        // Reached when no ancestor is a QDialog: the top-level window is closed instead, unless
        // the page is that window itself.
        if (window() != this) window()->close();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// A nonzero messageId selects a predefined message; with 0 the text carried in r is shown.
void CKeilOptionPage::ShowCheckFailure(const PageCheckResult& r) {
    if (r.messageId)
        CustomErrorMessage(GetSafeHwnd(), r.messageId);
    else
        kiv::Interaction().MessageBox(this, r.message, "\xB4\xED\xCE\xF3", MB_OK | MB_ICONERROR); // 错误
    failedControl_ = r.control;
    FocusFailedControl();
}

void CKeilOptionPage::FocusFailedControl() {
    if (QWidget* w = Control<QWidget>(failedControl_)) {
        w->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
    }
}

// The global compile info wins over the item's own compile settings; with neither available the
// mode is 0.
int CKeilOptionPage::ToolMode(CKeilProjectItem* item) {
    if (GLOBALDATA* g = CustomGetGlobalData(); g && g->pCompileInfo) return g->pCompileInfo->nToolMode;
    if (item && item->GetCompileCtrl()) return item->GetCompileCtrl()->nToolMode;
    return 0;
}

QLineEdit* CKeilOptionPage::NewEdit(int id) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    return e;
}

QCheckBox* CKeilOptionPage::NewCheck(int id, const char* utf8Label) {
    auto* c = new QCheckBox(U(utf8Label), this);
    c->setObjectName(QString::number(id));
    return c;
}

QComboBox* CKeilOptionPage::NewList(int id) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::number(id));
    return c;
}

QLabel* CKeilOptionPage::Buddy(const char* utf8, QWidget* control) {
    auto* label = new QLabel(QString::fromUtf8(utf8), control->parentWidget());
    label->setBuddy(control);
    return label;
}

QPlainTextEdit* CKeilOptionPage::NewControlText(int id) {
    auto* e = new QPlainTextEdit(this);
    e->setObjectName(QString::number(id));
    e->setReadOnly(true);
    e->setMaximumHeight(70);
    return e;
}
