#pragma once
// The two workspace panes: the project manager tree and the file tree of
// the project library. The shell drives projects through GetPageCtrl of the
// file pane.
#include "panes/DockBar.h"
#include "project/tree/WorkSpaceTree1.h"
#include "project/tree/WorkSpaceTree2.h"

// A workspace tree as a pane view.
template <class Tree> class CWorkspaceView : public Tree, public CDockBarView {
  public:
    explicit CWorkspaceView(QWidget* parent = nullptr) : Tree(parent) {}
    BOOL Create(QWidget* parent) override { return Tree::Create(parent); }
    QWidget* Widget() override { return this; }
    HWND GetHwnd() const override { return Tree::GetHwnd(); }
    void ShowMenu(const QPoint& screen) override { Tree::ShowMenu(screen); }
};

class CDockBarWorkspace1 : public CDockBarOf<CWorkspaceView<CWorkSpaceTree1>> {
  public:
    using CDockBarOf::CDockBarOf;
    CWorkSpaceTree1* GetPageCtrl() const { return m_pView; }
};

class CDockBarWorkspace2 : public CDockBarOf<CWorkspaceView<CWorkSpaceTree2>> {
  public:
    using CDockBarOf::CDockBarOf;
    CWorkSpaceTree2* GetPageCtrl() const { return m_pView; }
};
