/*
 * Builds the mode switch that the address dialogs share and keeps its pictures, radio buttons and
 * stored mode in step. A click on a picture or a button ends in Set_InputModel, which updates all
 * of them before it calls the virtual DoInputModelChange, and that in turn runs
 * OnInputModelChange. Placing the form and focusing its first field are separate steps, done in
 * FormCreate and FormShow; a derived form takes part by overriding FirstField.
 */
#include "plugin-common/forms/Base0.h"

#include "plugin-common/ModuleWindow.h"
#include "plugin-common/forms/CentrePosition.h"
#include "plugin-common/forms/HexEdit.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kiv::plugin {
namespace {

// The two 40 x 40 pictures: a calculator and a desktop computer.
QPixmap DrawCalculator() {
    QPixmap pm(40, 40);
    // A new QPixmap has undefined contents, so it must be filled before painting; transparent lets
    // the form show around the drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(QColor(0xC8, 0xC8, 0xC8));
    p.drawRoundedRect(8, 2, 24, 35, 3, 3);
    p.setBrush(QColor(0x9C, 0xC8, 0x9C));
    p.drawRect(11, 5, 18, 7);
    p.setBrush(Qt::white);
    // Four rows of three keys. The last one starts at x = 11 + 2 * 6 = 23 and y = 15 + 3 * 5 = 30,
    // which keeps it inside the body drawn above.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawRect(11 + c * 6, 15 + r * 5, 4, 3);
    return pm;
}

QPixmap DrawComputer() {
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(QColor(0xD8, 0xD8, 0xD0));
    // The casing goes first: its filled rectangle would cover the screen if it were painted later.
    p.drawRect(4, 3, 32, 24);
    p.setBrush(QColor(0x30, 0x60, 0xA0));
    p.drawRect(7, 6, 26, 18);
    p.setBrush(QColor(0xD8, 0xD8, 0xD0));
    p.drawRect(16, 27, 8, 4);
    p.drawRect(6, 31, 28, 6);
    return pm;
}

} // namespace

// Both pictures start hidden and no button is checked, although inputModel_ is already 0. The
// controls show a mode only after the first Set_InputModel.
TFrm_Base_0::TFrm_Base_0(QWidget* owner, HWND hostMainWindow) : Form(owner), host_(hostMainWindow) {
    setObjectName(QStringLiteral("Frm_Base_0"));
    imgCalc_ = new QLabel(this);
    imgCalc_->setObjectName(QStringLiteral("Img_Calc"));
    imgCalc_->setFixedSize(40, 40);
    imgCalc_->setPixmap(DrawCalculator());
    // The tag is the mode a click leads to, not the one the picture stands for: the calculator
    // shows in mode 1 and switches back to 0.
    imgCalc_->setProperty("Tag", 0);
    imgCalc_->hide();
    imgPc_ = new QLabel(this);
    imgPc_->setObjectName(QStringLiteral("Img_PC"));
    imgPc_->setFixedSize(40, 40);
    imgPc_->setPixmap(DrawComputer());
    imgPc_->setProperty("Tag", 1);
    imgPc_->hide();
    // A QLabel has no clicked signal, so the form watches the mouse events of both pictures in
    // eventFilter.
    imgCalc_->installEventFilter(this);
    imgPc_->installEventFilter(this);

    group_ = new QGroupBox(QString::fromUtf8(" 输入方式 "), this);
    group_->setObjectName(QStringLiteral("GBox_B"));
    auto* layout = new QVBoxLayout(group_);
    // The forms place the group at a fixed size: its rows stay close.
    layout->setContentsMargins(6, 1, 6, 2);
    layout->setSpacing(1);
    items_[0] = new QRadioButton(QString::fromUtf8("计算机左端输入方式"), group_);
    items_[1] = new QRadioButton(QString::fromUtf8("计算器右端输入方式(16进制)"), group_);
    for (int i = 0; i < 2; ++i) {
        layout->addWidget(items_[i]);
        // Uses clicked and not toggled: setChecked in Set_InputModel emits only toggled, so
        // selecting a button there does not call back into it.
        connect(items_[i], &QRadioButton::clicked, this, [this, i] { Set_InputModel(i); });
    }
}

int TFrm_Base_0::GBox_BItemIndex() const {
    for (int i = 0; i < 2; ++i)
        if (items_[i]->isChecked()) return i;
    return -1;
}

void TFrm_Base_0::Set_InputModel(int mode) {
    inputModel_ = mode;
    imgPc_->setVisible(mode == 0);
    imgCalc_->setVisible(mode == 1);
    if (mode == 0 || mode == 1) {
        // The buttons share a parent and are auto-exclusive, so checking one unchecks the other.
        items_[mode]->setChecked(true);
    } else {
        // An index outside the group's items leaves none checked.
        for (auto* item : items_) {
            // Qt does not let the checked button of an exclusive set be unchecked, so
            // exclusiveness is lifted for the moment of the change.
            item->setAutoExclusive(false);
            item->setChecked(false);
            item->setAutoExclusive(true);
        }
    }
    // Last, so that a handler already finds the new mode, pictures and selection.
    DoInputModelChange();
}

void TFrm_Base_0::DoInputModelChange() {
    if (OnInputModelChange) OnInputModelChange(this);
}

void TFrm_Base_0::FocusFirstField() {
    QWidget* field = FirstField();
    if (!field) return;
    field->setFocus(Qt::OtherFocusReason);
    // A THexEdit keeps its caret at the end of its digits.
    auto* edit = qobject_cast<QLineEdit*>(field);
    // A THexEdit is a QLineEdit too and passes the first cast, hence the second test to leave it
    // out.
    if (edit && !qobject_cast<THexEdit*>(field)) edit->selectAll();
}

void TFrm_Base_0::FormShow() {
    FocusFirstField();
}

void TFrm_Base_0::FormCreate() {
    // Uses the frame size at this moment; a later resize does not centre the form again.
    const WindowPoint p = GetCentrePosition(host_, frameGeometry().width(), frameGeometry().height());
    move(p.x, p.y);
}

bool TFrm_Base_0::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == imgCalc_ || watched == imgPc_) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Hides the clicked picture and shows the other, so repeated clicks switch back and forth.
        Set_InputModel(watched->property("Tag").toInt());
        return true;
    }
    return Form::eventFilter(watched, event);
}

} // namespace kiv::plugin
