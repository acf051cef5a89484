#pragma once
// Small containers the text engine and the view are built from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A fixed-capacity stack of zero-filled heap blocks. The owner frees the
// blocks (FreeTop(-1)); the destructor frees only the pointer array.
class CPtrStack {
  public:
    explicit CPtrStack(int capacity);
    ~CPtrStack();
    CPtrStack(const CPtrStack&) = delete;
    CPtrStack& operator=(const CPtrStack&) = delete;

    // False, without storing, when the stack is full.
    bool Push(void* block);
    // The block at index (the top one for -1); null past the count.
    void* GetAt(int index) const;
    // Frees the top n blocks (-1: all).
    void FreeTop(int n);
    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }

  private:
    int m_nCapacity;
    int m_nCount = 0;
    void** m_pBlocks;
};

// A growable byte buffer that receives text ranges; not NUL-terminated.
class CMemDump {
  public:
    CMemDump();
    ~CMemDump();
    CMemDump(const CMemDump&) = delete;
    CMemDump& operator=(const CMemDump&) = delete;

    bool Resize(std::size_t n);
    bool Write(const void* src, std::size_t n, std::size_t at);
    bool Append(const void* src, std::size_t n) { return Write(src, n, m_nSize); }
    bool Append(const std::string& s) { return Append(s.data(), s.size()); }
    // Byte i, null when i is not below the size.
    char* GetAt(std::size_t i) const { return i < m_nSize ? m_pData + i : nullptr; }
    std::size_t GetSize() const { return m_nSize; }
    std::string ToString() const { return std::string(m_pData, m_nSize); }

  private:
    bool Reserve(std::size_t room);

    char* m_pData;
    std::size_t m_nCapacity;
    std::size_t m_nSize = 0;
};

// The selection: stream or column block between two positions.
class CBlockArea {
  public:
    CBlockArea() { Reset(); }
    void Reset();
    void SetStart(int line, int col) {
        m_nStartLine = line;
        m_nStartCol = col;
    }
    void SetEnd(int line, int col) {
        m_nEndLine = line;
        m_nEndCol = col;
    }
    void Set(int startLine, int startCol, int endLine, int endCol, int caretAtEnd, int column);
    // A begun, not yet extended selection at (line, col).
    void DefineBlockBegin(int line, int col, int column);
    // Extends to (line, col), keeping the other edge as the anchor.
    void SetBlock(int line, int col);
    bool InBlock(int line, int col) const;
    // The byte span the block covers on `line` (-1: to the end of the line).
    void GetLineSpan(int line, int* from, int* to, const char* text) const;
    bool IsEqual(const CBlockArea& other) const;

    std::int32_t m_bDefined;
    std::int32_t m_bCaretAtEnd;
    std::int32_t m_bColumn;
    std::int32_t m_nStartLine;
    std::int32_t m_nStartCol;
    std::int32_t m_nEndLine;
    std::int32_t m_nEndCol;
};

// The typing history of the cached line.
class CLineEditHistory {
  public:
    struct Item {
        std::string text;
        int caretCol = 0;
    };
    enum class Step { None, Item, BeforeFirst };

    void Append(std::string text, int caretCol);
    // Moves back: the item now current, BeforeFirst when stepping back from
    // the first item, None with no cursor.
    Step Prev(const Item** item);
    // Moves forward: None at the last item.
    Step Next(const Item** item);
    void Clear();
    // Drops the items beyond the cursor.
    void DropUndone();

    bool IsEmpty() const { return m_Items.empty(); }
    bool HasCurrent() const { return m_nCursor >= 0; }
    bool IsAtLast() const { return m_nCursor == static_cast<int>(m_Items.size()) - 1; }
    int GetCursor() const { return m_nCursor; }
    const Item& Last() const { return m_Items.back(); }
    const Item* Current() const { return m_nCursor >= 0 ? &m_Items[m_nCursor] : nullptr; }
    int GetCount() const { return static_cast<int>(m_Items.size()); }

    int m_nRunTopLine = -1;
    int m_nRunStartCol = -1;
    int m_nRunClass = 0;

  private:
    std::vector<Item> m_Items;
    int m_nCursor = -1;
};
