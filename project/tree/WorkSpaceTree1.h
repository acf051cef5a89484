#pragma once
// The project manager tree: the known projects under a root, the active one
// marked while open, and the project-level commands. It keeps no data: the
// list and the controller belong to the file tree (WorkspaceGlobals.h).
#include "project/tree/WorkSpaceTreeBase.h"

enum : UINT {
    ID_MANAGER_CLOSE = 32868,
    ID_MANAGER_REMOVE = 32869,
    ID_MANAGER_EXPORT = 32970,
    ID_MANAGER_PROPERTY = 32971,
    ID_MANAGER_ACTIVATE = 32972,
    ID_MANAGER_SHOW_NAME = 32973,
    ID_MANAGER_SHOW_ALIAS = 32974,
    ID_MANAGER_SHOW_BOTH = 32975,
};

class CWorkSpaceTree1 : public CWorkSpaceTreeBase {
    Q_OBJECT
  public:
    explicit CWorkSpaceTree1(QWidget* parent = nullptr);
    ~CWorkSpaceTree1() override;

    BOOL Create(QWidget* parent);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    QMenu* BuildMenu() override;

    void InitManager();
    void RefreshManager();
    void RefreshDcokWindow();
    int IsSelectActive() const;
    int IsFirstActive() const;
    // index -1: the selection. The root (index 0) is never a project.
    void DoProjectActive(int index);
    void DoProjectRemove(int index);
    void DoProjectOutPut(int index);
    void DoProjectProperty(int index);
    void SetDisplayMode(int mode);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    int IndexOf(int index) const { return index == -1 ? GetSelAbsoult() : index; }
    bool SelectionIsProject() const { return SelectedItem() && Level(SelectedItem()) == 1; }
};
