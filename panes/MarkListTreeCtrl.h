#pragma once
// The bookmark and breakpoint trees: one line per entry of the project's
// shared lists, which the project library publishes in _PaneTable. Item data
// is (entry index << 16) | file index; a click looks both halves up in the
// lists as they are now, so a list that shrank or went away is never read
// past its end.
#include <string>
#include <type_traits>
#include <utility>

#include "editor/marks/MarkLists.h"
#include "panes/ListTreeBase.h"

struct _PaneTable;

template <class List> class CMarkListTreeCtrl : public CListTreeBase {
  public:
    using Items = typename std::remove_pointer_t<decltype(std::declval<List&>().GetAt(0))>;
    using Item = typename std::remove_pointer_t<decltype(std::declval<Items&>().GetAt(0))>;

    explicit CMarkListTreeCtrl(QWidget* parent = nullptr);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Rebuilds from the current list, reusing the lines in place.
    void UpdateView();
    // Refreshes the lines of file index `file` from row `cursor` on; returns
    // the row after them.
    int RefreshBranch(const Items& items, int cursor, int file);
    // "(文件:<path>, 行:<line>)" padded with blanks to 25 bytes, then the entry's text.
    std::string GetTreeText(const std::string& shownPath, const Item& item) const;
    // The path shown for a file: relative to the project folder when inside it.
    std::string ShownPath(const std::string& file) const;
    // Sends the main window the selected entry's file and line; nothing when
    // the entry no longer exists.
    void GotoSelected();
    int Stale() const { return m_nStale; }

  protected:
    virtual List* SharedList(const _PaneTable& panes) const = 0;
    virtual int GetImageId(const Item& item) const = 0;
    void mousePressEvent(QMouseEvent* event) override;

    int m_nStale = 0;
    List* m_pList = nullptr; // the list last shown; never read through
    std::string m_strProjectFolder;
};

class CBookMarkListTreeCtrl : public CMarkListTreeCtrl<CBookMarkList> {
  public:
    explicit CBookMarkListTreeCtrl(QWidget* parent = nullptr);
    void RefreshDcokWindow() {}

  protected:
    CBookMarkList* SharedList(const _PaneTable& panes) const override;
    int GetImageId(const CBookMarkItem&) const override { return 4; }
    UINT MenuResource() const override;
};

class CBreakPointListTreeCtrl : public CMarkListTreeCtrl<CBreakPointList> {
  public:
    explicit CBreakPointListTreeCtrl(QWidget* parent = nullptr);
    // 7 while a build runs (stale), else 6 for an active breakpoint, 7 for an inactive one.
    int GetImageId(const CBreakPointItem& item) const override;

  protected:
    CBreakPointList* SharedList(const _PaneTable& panes) const override;
    UINT MenuResource() const override;
};
