/*
 * Runs a modal dialog whose outcome is kept in modalResult_ rather than in QDialog's own result
 * code. Showing the form clears the result and runs the create and show hooks. Buttons, keys and
 * the close box then set a result, and closing passes through done, which settles the value, runs
 * FormClose and ends the modal loop so that ShowModal can return it.
 */
#include "platform/ui/Form.h"

#include "platform/ui/ScreenFit.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace kiv::ui {

Form::Form(QWidget* owner) : QDialog(owner) {
    setModal(true);
}

int Form::ShowModal() {
    exec();
    return modalResult_;
}

void Form::setModalResult(int result) {
    modalResult_ = result;
    // On a hidden form the result is merely stored, and the next showing resets it.
    if (result != mrNone && isVisible()) done(result);
}

void Form::SetButtonResult(QAbstractButton* button, int result) {
    connect(button, &QAbstractButton::clicked, this, [this, result] {
        if (result != mrNone) setModalResult(result);
    });
}

void Form::SetCancelButton(QAbstractButton* button) {
    cancel_ = button;
}

void Form::SetDefaultButton(QPushButton* button) {
    // The pointer is a QPointer, so a former default button that has been deleted reads as null
    // here.
    if (default_) default_->setDefault(false);
    default_ = button;
    if (button) button->setDefault(true);
}

void Form::Release() {
    FormDestroy();
    // Deletion waits for the event loop, so a handler running on the form can finish first.
    deleteLater();
}

void Form::CentreOn(const QWidget* widget) {
    QRect area;
    if (widget)
        area = widget->window()->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->geometry();
    else
        return;
    // Same rule as the host's centring: (a + b - size) / 2, toward zero.
    const int left = area.left(), right = area.left() + area.width();
    const int top = area.top(), bottom = area.top() + area.height();
    // Integer division truncates toward zero: edges -100 and 101 with a form 100 wide give -99 / 2
    // = -49, not -50.
    const QPoint centred((left + right - width()) / 2, (top + bottom - height()) / 2);
    move(InsideScreen(QRect(centred, frameGeometry().size())));
}

void Form::keyPressEvent(QKeyEvent* event) {
    // Enter on the keypad carries KeypadModifier, so it is let through; other combinations go to
    // QDialog.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Escape:
            if (cancel_ && cancel_->isEnabled())
                cancel_->click();
            else
                setModalResult(mrCancel);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (default_ && default_->isEnabled() && default_->isVisible()) default_->click();
            // Enter is consumed even when nothing was clicked, which keeps QDialog from clicking
            // an auto-default button of its own choice.
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(event);
}

void Form::showEvent(QShowEvent* event) {
    // Cleared before the hooks so that a form shown again does not keep its previous result.
    modalResult_ = mrNone;
    if (!created_) {
        created_ = true;
        FormCreate();
    }
    FormShow();
    QDialog::showEvent(event);
    emit formShown();
}

void Form::closeEvent(QCloseEvent* event) {
    // The close box counts as Cancel.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    QDialog::closeEvent(event);
}

void Form::done(int result) {
    // accept() and reject() arrive with Qt's codes, which are translated only while no result is
    // set; one already stored wins over the argument.
    if (result == QDialog::Rejected && modalResult_ == mrNone)
        modalResult_ = mrCancel;
    else if (result == QDialog::Accepted && modalResult_ == mrNone)
        modalResult_ = mrOk;
    FormClose(modalResult_);
    QDialog::done(modalResult_);
}

} // namespace kiv::ui
