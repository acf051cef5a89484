#pragma once
// Bookmark, breakpoint and function-list records and their lists. The
// editor, the project library and the panes share these classes: the
// project library owns the two lists of lists of the open project, every
// per-file list owns its items, and each editor document owns its function
// list. Arrays hold owned pointers; a null slot is skipped everywhere.
#include <cstdint>
#include <string>
#include <vector>

class CBookMarkItem {
  public:
    CBookMarkItem();
    CBookMarkItem(const CBookMarkItem&) = default;
    CBookMarkItem& operator=(const CBookMarkItem&) = default;
    void SetText(const std::string& text);

    std::int32_t bValid; // the line had a code address when the item was made
    std::int32_t nLine;  // 1-based; the sort key
    std::uint8_t nBank;
    std::uint32_t nAddress;
    char szText[2052]; // at most 2048 characters and a NUL
};

class CBreakPointItem {
  public:
    CBreakPointItem();
    CBreakPointItem(const CBreakPointItem&) = default;
    CBreakPointItem& operator=(const CBreakPointItem&) = default;
    void SetText(const std::string& text);

    std::int32_t nLine; // 1-based; the sort key
    std::int32_t bValid;
    std::int32_t nKind; // the line's breakpoint kind, 0 to 15
    std::uint8_t nBank;
    std::uint32_t nAddress;
    char szText[2052];
};

// A per-file list in ascending line order.
template <class Item> class CMarkItems {
  public:
    CMarkItems() = default;
    CMarkItems(const CMarkItems&) = delete;
    CMarkItems& operator=(const CMarkItems&) = delete;
    virtual ~CMarkItems() { ReleaseAllItems(); }

    // Inserts keeping line order; answers false (the caller keeps the item)
    // when an item of that line is already there.
    bool OrdAdd(Item* item);
    void ReleaseAllItems();

    int GetSize() const { return static_cast<int>(m_Items.size()); }
    Item* GetAt(int i) const { return (i >= 0 && i < GetSize()) ? m_Items[i] : nullptr; }
    void InsertAt(int i, Item* item) { m_Items.insert(m_Items.begin() + i, item); }
    void Add(Item* item) { m_Items.push_back(item); }
    // Deletes the item at i and removes its slot.
    void DeleteAt(int i);

    std::vector<Item*> m_Items;
    std::string m_strFileName; // full path of the source file
};

class CBookMarkItems : public CMarkItems<CBookMarkItem> {};
class CBreakPointItems : public CMarkItems<CBreakPointItem> {};

// A list of per-file lists.
template <class Items> class CMarkList {
  public:
    CMarkList() = default;
    CMarkList(const CMarkList&) = delete;
    CMarkList& operator=(const CMarkList&) = delete;
    virtual ~CMarkList() { ReleaseAllItems(); }

    void ReleaseAllItems() {
        for (Items* items : m_Lists)
            delete items;
        m_Lists.clear();
    }
    int GetSize() const { return static_cast<int>(m_Lists.size()); }
    Items* GetAt(int i) const { return (i >= 0 && i < GetSize()) ? m_Lists[i] : nullptr; }
    void Add(Items* items) { m_Lists.push_back(items); }
    // Deletes the per-file list at i and removes its slot.
    void DeleteAt(int i) {
        delete m_Lists[i];
        m_Lists.erase(m_Lists.begin() + i);
    }

    std::vector<Items*> m_Lists;
};

class CBookMarkList : public CMarkList<CBookMarkItems> {};
class CBreakPointList : public CMarkList<CBreakPointItems> {};

class CFuncSeekItem {
  public:
    CFuncSeekItem() = default;
    CFuncSeekItem(std::string kind, std::string name, std::string extra, int line)
        : m_strKind(std::move(kind)), m_strName(std::move(name)), m_strExtra(std::move(extra)),
          m_nLine(line) {}
    CFuncSeekItem(const CFuncSeekItem&) = default;
    CFuncSeekItem& operator=(const CFuncSeekItem&) = default;

    std::string m_strKind;    // return type of a C function, empty for a label
    std::string m_strName;    // the sort key
    std::string m_strExtra;   // parameter text of a C function
    std::int32_t m_nLine = 0; // 1-based; -1 keyword, -2 instruction template in the list-member list
};

class CFuncSeekItems {
  public:
    CFuncSeekItems() = default;
    CFuncSeekItems(const CFuncSeekItems&) = delete;
    CFuncSeekItems& operator=(const CFuncSeekItems&) = delete;
    virtual ~CFuncSeekItems() { ReleaseAllItems(); }

    void ReleaseAllItems();
    int GetSize() const { return static_cast<int>(m_Items.size()); }
    CFuncSeekItem* GetAt(int i) const { return (i >= 0 && i < GetSize()) ? m_Items[i] : nullptr; }
    void InsertAt(int i, CFuncSeekItem* item) { m_Items.insert(m_Items.begin() + i, item); }
    void Add(CFuncSeekItem* item) { m_Items.push_back(item); }
    // Index of the first item whose name is not below `name` (kiv::GbkCompareNoCase).
    int SortedPosition(const std::string& name) const;

    std::vector<CFuncSeekItem*> m_Items;
};

template <class Item> bool CMarkItems<Item>::OrdAdd(Item* item) {
    int i = GetSize() - 1;
    for (; i >= 0; --i) {
        Item* e = m_Items[i];
        if (!e) continue;
        if (e->nLine < item->nLine) break;
        if (e->nLine == item->nLine) return false;
    }
    m_Items.insert(m_Items.begin() + (i + 1), item);
    return true;
}

template <class Item> void CMarkItems<Item>::ReleaseAllItems() {
    for (Item* item : m_Items)
        delete item;
    m_Items.clear();
}

template <class Item> void CMarkItems<Item>::DeleteAt(int i) {
    delete m_Items[i];
    m_Items.erase(m_Items.begin() + i);
}
