/*
 * Gives a dock pane an object name derived from its id, encloses its view in a bordered frame and
 * passes keyboard focus through pane and frame to that view.
 */
#include "platform/ui/Pane.h"

#include <QFrame>
#include <QVBoxLayout>

namespace kiv::ui {

Pane::Pane(int id, const QString& caption, QWidget* parent) : QDockWidget(caption, parent), id_(id) {
    setObjectName(ObjectNameFor(id));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
}

void Pane::SetView(QWidget* view) {
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    frame->setFrameShadow(QFrame::Plain);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(view);
    frame->setFocusProxy(view);
    setFocusProxy(view);
    view_ = view;
    setWidget(frame);
}

// activate counts only together with show; a pane without a view is raised but moves no focus.
void Pane::ShowPane(bool show, bool activate) {
    setVisible(show);
    if (show && activate) {
        raise();
        if (view_) view_->setFocus();
    }
}

} // namespace kiv::ui
