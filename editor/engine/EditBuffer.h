#pragma once
// The text engine of one editor document: the line store of
// CEditBufferBase plus edit operations with undo and redo, search and
// reformatting, word and label tables, and file reading and writing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/engine/EditBufferBase.h"
#include "editor/marks/MarkLists.h"

// One entry of the undo history: a line image and the edit record.
struct UndoEntry {
    std::int32_t nGroup;
    std::int32_t bAfter; // 0 "before" image, 1 "after" image
    std::int32_t nLine;
    std::uint32_t nImageOffset; // text-heap offset of the image
    std::int32_t nLink;         // first and last entry of an operation point at each other
    UNDORETURN ret;
};
static_assert(sizeof(UndoEntry) == 60);

// The text of the last column-mode copy; a paste of exactly this text is
// inserted as a column block.
void SetColumnCopyText(const std::string* text);
const std::string* GetColumnCopyText();

// Search options the find and replace dialogs set for the whole library.
struct SearchOptions {
    bool matchCase = false;
    bool wholeWord = false;
    bool directionDown = true;
    bool markAsBlock = true;
};
SearchOptions& GetSearchOptions();

enum EditCode : int {
    kOpInsert = 1,
    kOpReplace = 2,
    kOpDelete = 3,
    kOpInsertBlock = 4,
    kOpReplaceBlock = 5,
    kOpMove = 6,
    kOpIndent = 7,
    kOpUnindent = 8,
    kOpFindReplace = 10,
    kOpComment = 11,
    kOpUncomment = 12,
    kOpReformat = 13,
};

class CEditBuffer : public CEditBufferBase {
  public:
    static constexpr int kUndoChunkEntries = 8192;
    static constexpr int kUndoChunkCapacity = 8192;
    static constexpr int kMaxLabels = 3000;

    CEditBuffer();
    ~CEditBuffer() override;

    bool RecordLineState(int line, std::uint32_t textOffset, bool after, int reserved) override;
    void OnCarriedStateLoaded(int line) override;

    // --- edits and undo
    // Applies one operation to the edit record set by SetOperateParam.
    // False when nothing was recorded (nothing changed).
    bool Operate(int code, const char* text, int flag = 0);
    void BeginUndoGroup(int code);
    bool OperateDispatch(int code, std::string_view text);
    // Commits the cached line as one undo step; true when nothing is cached.
    bool UpdateLine();
    bool DoUndo();
    bool DoRedo();
    bool IsCanDoUndo() const;
    bool IsCanDoRedo() const;
    bool IsModified() const;
    // Grows with every change of the text (edits, undo, redo, loading).
    std::uint64_t GetEditCount() const { return m_nEditCount; }
    // Empties `line` without an undo entry, but only when it still holds
    // exactly `text` and the text was not changed since `editCount`.
    bool ClearPendingIndent(int line, std::string_view text, std::uint64_t editCount);
    void ResetUndoHistory();
    UndoEntry* GetUndoEntry(int index, bool bounded = true) const;
    int GetUndoLast() const { return m_nUndoLast; }
    int GetUndoPos() const { return m_nUndoPos; }
    // The heap text of the line image the most recent entry recorded.
    std::string GetDataBufferText() const;

    // --- file reading and saving
    // Replaces the text with the file's lines; false (text unchanged) when
    // the file cannot be read or does not fit the store (GetLoadError gives
    // the message number then, 44003 for a file too large).
    bool LoadFileLines(const std::string& path);
    // Reads the file again and empties the undo history.
    void ReloadFile(const std::string& path);
    // All lines as they are saved: CR LF between lines, conversions applied.
    bool WriteAllLines(std::string& out) const;
    // Re-reads a file just written into a fresh text heap, keeping the records.
    bool RebuildFromFile(const std::string& path);
    int GetLoadError() const { return m_nLoadError; }
    // The last file read held NUL bytes (shown as blanks).
    bool HasNulBytes() const { return m_bHasNulBytes; }
    // Lines of the last file read that were longer than a line holds and were
    // cut (the over-long-line option "cut"): the file's line number (from 1)
    // and the bytes read. Saving writes only what was kept of them.
    struct CutLine {
        int line = 0;
        std::size_t length = 0;
    };
    const std::vector<CutLine>& GetCutLines() const { return m_CutLines; }
    // Once the cut lines are saved, the file holds them as they are now.
    void ForgetCutLines() { m_CutLines.clear(); }
    // 0 read, 1 cannot be opened (or is no regular file), 2 short read, 3
    // too large for the store (refused before it is read).
    int ReadWholeFile(const std::string& path);
    // The next physical line of the file buffer; false at its end.
    bool ReadNextLine();
    // Lets go of the file buffer (LoadFileLines does once the lines are stored).
    void FreeFileData();

    // --- search, replace and reformatting (on the edit record)
    int FindText(bool up, bool skipHidden);
    // Searches down for the next hit, wrapping once to the top of the text
    // where it may; a stop request is looked at before each search. As
    // FindText, with 3 once the end is reached and cannot wrap, -1 stopped.
    int FindDownWrapping(bool& wrapped, bool mayWrap);
    bool DoFindNext();
    bool DoFindMarkAll();
    bool DoFindRemarkAll();
    bool DoReplace();
    bool DoReplaceAll(bool selectionOnly);
    bool DoRemoveAsmMarkSpace();
    bool DoPackAsm();
    bool DoPackC();
    bool ChangeWord(bool upper, bool keywordsOnly, bool wholeWord);

    // --- word tables, labels and list members
    void SetLanguage(int language);
    bool IsReservedWord(std::string_view word) const;
    bool IsPreprocessWord(std::string_view word) const;
    static bool FindWordInTable(std::string_view word, const char* table, int count, int entrySize = 16);
    void ProduceVarTable(const std::string& path);
    int GetDefinition(std::string_view name);
    CFuncSeekItems* BuildListMemberWords(bool labelsOnly);
    bool AddLabelItem(const std::string& kind, const std::string& name, const std::string& extra, int line);
    CFuncSeekItems& GetLabelTable() { return m_LabelTable; }
    CFuncSeekItems& GetListMembers() { return m_ListMembers; }
    static const char* const kInstructionTemplates[108];

    bool m_bFuncFlag = false; // the document's refresh flag; scans stop when it is cleared

  protected:
    bool ReserveHeap(std::uint64_t bytes) override;

  private:
    struct Estimate {
        std::int64_t bytes = 0, lines = 0, entries = 0;
        void AddStore(std::int64_t length);
    };
    bool EnsureUndoChunks(int index);
    void TrimUndoChunks();
    bool CloseOperation(int first);
    bool CompactHeap();
    bool ReserveEdit(const Estimate& e);
    bool EstimateEdit(int code, std::string_view text, Estimate* e);
    std::int64_t LineLength(int line) const;
    std::int64_t ExpandedLength(int line) const;
    bool UseColumnInsert(int code, std::string_view text) const;

    bool TypeText(std::string_view text);
    bool InsertText(std::string_view text, bool column);
    bool InsertStream(std::string_view text);
    bool InsertColumn(std::string_view text);
    bool DeleteRange();
    bool DeleteStream();
    bool DeleteColumn();
    bool ChangeLines(int code);
    void NormalizeRange();
    bool ReloadCache();

    bool ScanAsmLabels();
    bool ScanCFunctions();
    // Pumps one message for a running scan; false when the scan must end.
    bool ScanStep(bool closeEnds);
    bool SetLineText(int line, const std::string& text);

    const char* m_pReservedWords = nullptr;
    int m_nReservedCount = 0;
    const char* m_pPreprocessWords = nullptr;
    int m_nPreprocessCount = 0;
    CFuncSeekItems m_LabelTable;
    CFuncSeekItems m_ListMembers;
    int m_nLoadError = 0;
    std::uint64_t m_nEditCount = 0;
    bool m_bHasNulBytes = false;
    std::vector<CutLine> m_CutLines;

    std::uint32_t m_nCompactedUsed = 0; // heap size right after the last compaction
    int m_nCompactedUndoLast = -1;
    CPtrStack* m_pUndoChunks;
    int m_nUndoLast = -1;
    int m_nUndoPos = -1;
    std::uint8_t m_nGroupCode = 0;
    int m_nGroupId = -1;
    CLineEditHistory m_History;

  public:
    const CLineEditHistory& GetHistory() const { return m_History; }
};
