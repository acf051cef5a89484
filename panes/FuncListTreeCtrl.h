#pragma once
// The function list of the active source file. The editor hands over its
// CFuncSeekItems with UM_UPDATE_VIEW or UM_FUNC_LIST_FILE; the tree copies the
// names and lines at each rebuild and never reads the editor's list later
// (its document may be gone by then). Item data is the entry's line.
#include <string>
#include <vector>

#include "editor/marks/MarkLists.h"
#include "panes/ListTreeBase.h"

class CFuncListTreeCtrl : public CListTreeBase {
  public:
    static constexpr int kViewMax = 3000;

    explicit CFuncListTreeCtrl(QWidget* parent = nullptr);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void UpdateView(const char* file, const CFuncSeekItems* list);
    // Selects the first entry of that line; nothing when there is none.
    void EditVarSeek(int line);
    // Type-ahead: steps through the entries whose names begin with letter.
    void EditVarSeekLetter(char letter);
    void SetSelItem(int index);
    // Index of item (the selection for null); -1 for none.
    int GetSelAbsoult(const QTreeWidgetItem* item = nullptr) const;
    // Entries to show: the count, at most 3000; warn shows the message once.
    int GetViewMax(int count, bool warn);
    static std::string EntryText(const CFuncSeekItem& item);
    void RefreshDcokWindow() {}

    const std::string& FileName() const { return m_strFileName; }
    int ShownCount() const { return static_cast<int>(m_Names.size()); }

  protected:
    UINT MenuResource() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void SendSelected(UINT message);

    std::string m_strFileName;
    const void* m_pList = nullptr;    // identity of the list last shown; never read through
    std::vector<std::string> m_Names; // copies of the shown entries' names (GBK)
    std::vector<std::string> m_Texts; // and of their texts
};
