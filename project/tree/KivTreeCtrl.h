#pragma once
// The tree both workspace trees derive from. It mirrors a CKivGroup (the flat
// array of KivItem entries) into a tree without rebuilding it: item data is
// the entry's code (high nibble the level, low nibble the group); listing
// companions of source files (data 0x31) exist only in the tree. It owns no
// project data: every operation reads the group the caller passes.
#include <QList>
#include <QPixmap>
#include <QTreeWidget>

#include <string>

#include "platform/core/WindowTypes.h"
#include "shared/KivGroup.h"

class CKivTreeCtrl : public QTreeWidget {
    Q_OBJECT
  public:
    enum : unsigned { kCompanionData = 0x31 };
    enum : int {
        kImageRoot = 1,
        kImageActive = 2,
        kImageGroupClosed = 3,
        kImageGroupOpen = 4,
        kImageExcluded = 14
    };

    explicit CKivTreeCtrl(QWidget* parent = nullptr);

    void InitTree();
    void InitTreeParameter(int dragEnabled, int dragLevel, int displayMode);
    void SetShowTreeNameMode(int mode) { m_nShowNameMode = mode; }
    int GetShowTreeNameMode() const { return m_nShowNameMode; }
    void SetRelativeConsult(const char* folder);
    const std::string& GetRelativeConsult() const { return m_strRelative; }
    void SetEnableDragFlag(int on) { m_bEnableDrag = on; }
    void SetEnableDragLayer(int level) { m_nDragLevel = level; }

    // Item texts (GBK) by the name display mode, the root by the pane display mode.
    std::string GetTreeSHowName(const KivItem& entry) const;
    static std::string GetTreeSHowRoot(const KivItem& entry);
    static std::string GetTreeSHowWorkSpace1(const KivItem& entry);
    // The pane display mode (_WindowOption +360); 0 when the block is missing.
    static int PaneDisplayMode();

    void LoadData(CKivGroup* group);
    void LoadDataWorkspace1(CKivGroup* group);
    void RefreshTree(CKivGroup* group, int withCompanions);
    void RefreshGroup(QTreeWidgetItem* groupItem, CKivGroup* group, unsigned char kind, int withCompanions);
    void RefreshSourceFile(QTreeWidgetItem* fileItem, const KivItem& entry);
    void ExpandGroups();
    void ItemImageChange();
    int ExpandedImageChange(QTreeWidgetItem* item, int closedImage, int openImage);
    void CompareItemImage(const KivItem& entry, QTreeWidgetItem* item);
    // The image of a build state (the state itself, without the bits a
    // source file's state carries for its companions).
    static int StateImage(int buildState);

    QTreeWidgetItem* TreeInsertItem(QTreeWidgetItem* parent, const KivItem& entry);
    QTreeWidgetItem* TreeInsertItem(QTreeWidgetItem* parent, const std::string& gbkText, unsigned data,
                                    int image);
    void DeleteTreeSiblings(QTreeWidgetItem* item);
    void DeleteSelItem();

    QTreeWidgetItem* Root() const { return topLevelItem(0); }
    QTreeWidgetItem* SelectedItem() const;
    void Select(QTreeWidgetItem* item);
    static unsigned ItemData(const QTreeWidgetItem* item);
    static int Level(const QTreeWidgetItem* item) { return static_cast<int>(ItemData(item) >> 4); }
    int ItemImage(const QTreeWidgetItem* item) const;
    void SetItemImage(QTreeWidgetItem* item, int image);
    static std::string ItemText(const QTreeWidgetItem* item); // GBK

    // -1 when nothing is selected.
    unsigned GetSelItemData() const;
    std::string GetSelItemText() const;
    // The item's place among its siblings (the selection's for null); -1 for none.
    int GetTreeItem(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* GetTreeItem(QTreeWidgetItem* parent, int n) const;
    // First child of parent whose text equals gbkText ignoring ASCII case.
    QTreeWidgetItem* GetTreeItem(QTreeWidgetItem* parent, const char* gbkText) const;
    // First item from start (the root for null) in walk order with that data
    // and, when given, exactly that text.
    QTreeWidgetItem* GetTreeItem(unsigned data, const char* gbkText, QTreeWidgetItem* start) const;
    unsigned GetParentData(const QTreeWidgetItem* item) const;
    // The entry index of item in the group array (root 0); a listing companion
    // yields its file's index. -1 for none.
    int GetSelAbsoult(const QTreeWidgetItem* item = nullptr) const;
    // Next item of the walk that descends only below maxLevel; the root for null.
    QTreeWidgetItem* GetNextItem(QTreeWidgetItem* item, int maxLevel) const;
    QTreeWidgetItem* GetParentFor(QTreeWidgetItem* item, int levelHere, int levelNext) const;
    void SetSelect(unsigned data, int n);
    // Selects the item at pos (viewport coordinates) or clears the selection.
    QTreeWidgetItem* RclickSelected(const QPoint& pos);

    // Moves item after insertAfter (null: to the first place) under its parent.
    QTreeWidgetItem* MovTreeItem(QTreeWidgetItem* item, QTreeWidgetItem* insertAfter);
    // Moves child from of the group with groupData after child to (-1: first).
    void MovTreeItem(int from, int to, unsigned groupData);
    // Sends UM_TREE_DRAG_FILE with the two entries' positions; beeps when
    // there is no target or it is the dragged item.
    void ExchangeItem(QTreeWidgetItem* a, QTreeWidgetItem* b);

    // Dragging a file inside the tree; the tree's mouse handling drives these.
    bool BeginDrag(QTreeWidgetItem* item);
    void DragOver(QTreeWidgetItem* item);
    void EndDrag(QTreeWidgetItem* target);
    bool IsDragging() const { return m_bDragging; }

    // The handle the tree's own messages go to (0 before the tree is registered).
    virtual HWND OwnHwnd() const { return 0; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    QList<QPixmap> m_Images;
    int m_bDragging = 0;
    QTreeWidgetItem* m_pDragItem = nullptr;
    QTreeWidgetItem* m_pDropTarget = nullptr;
    int m_bEnableDrag = 0;
    int m_nDragLevel = 0;
    int m_nShowNameMode = 0;
    std::string m_strRelative;
    QPoint m_PressPos;
};
