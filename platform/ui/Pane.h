#pragma once
// A docking pane: a dock widget with a stable id (its object name, so the
// saved workspace finds it again), a thin frame round its view and the focus
// handed on to the view.
#include <QDockWidget>

namespace kiv::ui {

class Pane : public QDockWidget {
    Q_OBJECT
  public:
    // caption: UTF-16 text shown on the pane's title and tab.
    Pane(int id, const QString& caption, QWidget* parent = nullptr);

    int PaneId() const { return id_; }
    static QString ObjectNameFor(int id) { return QStringLiteral("Pane_%1").arg(id); }

    // The pane's view, inside a one-pixel frame; the pane owns it.
    void SetView(QWidget* view);
    QWidget* View() const { return view_; }

    // Shows or hides the pane; activate also raises its tab and focuses the view.
    void ShowPane(bool show, bool activate = false);
    bool IsPaneVisible() const { return !isHidden(); }

  private:
    int id_;
    QWidget* view_ = nullptr;
};

} // namespace kiv::ui
