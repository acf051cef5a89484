#pragma once
// The line store of the text engine: per-line records in a chunked line
// directory, line texts in an append-only chunked text heap, one cached
// line that typing works on, and the structure analysis of each line.
// Line numbers are 0-based; columns are byte offsets unless stated.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/engine/Containers.h"
#include "editor/engine/UndoReturn.h"

#pragma pack(push, 1)
struct EDITLINEINFO {
    std::uint32_t nTextOffset; // global text-heap offset of the NUL-terminated text
    std::uint32_t nAddress;    // code address, valid while HasCode is set
    std::uint8_t nBank;
    std::uint8_t nBraceDepth; // carried in: C brace depth, assembly label flag
    std::uint8_t nParenDepth; // carried in: parenthesis depth
    std::uint8_t nPad;
    std::uint16_t wStructState;
    std::uint16_t wMarkState;
};
#pragma pack(pop)
static_assert(sizeof(EDITLINEINFO) == 16);

enum EditLanguage : int { kLanguageOther = 0, kLanguageAsm = 1, kLanguageC = 2 };

// What starts a comment to the end of the line in a language ("" for none).
inline std::string CommentMark(int language) {
    if (language == kLanguageAsm) return ";";
    if (language == kLanguageC) return "//";
    return {};
}

class CEditBufferBase {
  public:
    static constexpr int kMaxLineLength = 2048;
    static constexpr int kLinesPerChunk = 1024;
    static constexpr int kLineChunkCapacity = 256;
    static constexpr int kMaxLines = kLinesPerChunk * kLineChunkCapacity;
    static constexpr std::uint32_t kHeapChunkSize = 32768;
    static constexpr int kHeapChunkCapacity = 1024;
    static constexpr std::uint64_t kHeapCapacity = std::uint64_t(kHeapChunkSize) * kHeapChunkCapacity;
    // No larger file fits the store: a line takes its text and one byte
    // there, and at most its text and two bytes of line break in the file.
    static constexpr std::uint64_t kMaxFileSize = kHeapCapacity + std::uint64_t(kMaxLines);
    // Lines an edit carries a changed structure state through before it
    // leaves the rest for the first read beyond them (RescanStructure).
    static constexpr int kRescanLimit = 1024;

    CEditBufferBase();
    virtual ~CEditBufferBase();
    CEditBufferBase(const CEditBufferBase&) = delete;
    CEditBufferBase& operator=(const CEditBufferBase&) = delete;

    // Reports a line image to the undo history; the base keeps none.
    virtual bool RecordLineState(int line, std::uint32_t textOffset, bool after, int reserved);
    // Called when an edit loads the carried state of its first line.
    virtual void OnCarriedStateLoaded(int line);

    // --- store
    // The line's record: null for a negative line, a missing chunk, or
    // (bounded) a line after the last. Finishes first the structure
    // analysis an edit left for later up to this line.
    EDITLINEINFO* GetLineInfo(int line, bool bounded = true) const;
    // The lines in [from, to) that are shown: not hidden, or hidden and
    // shown for the moment. One pass over the line records, chunk by chunk.
    int CountShownLines(int from, int to) const;
    // Goes up whenever lines may have been hidden or shown, added or
    // removed; an edit that leaves it alone left every count of shown lines
    // as it was. Whoever sets the folding bits of records directly calls
    // NoteShownChange.
    std::uint64_t GetShownChangeCount() const { return m_nShownChanges; }
    void NoteShownChange() { ++m_nShownChanges; }
    // Copies the text with its NUL into a buffer of at least 2049 bytes and
    // pads the rest up to byte 2048 with blanks.
    bool GetLineText(int line, char* buffer) const;
    bool GetLineText(int line, std::string& out) const;
    std::int64_t GetLineOffset(int line) const;
    int GetLastLine() const { return m_nLastLine; }
    int GetLineCount() const { return m_nLastLine + 1; }
    std::uint32_t GetHeapUsed() const { return m_nHeapUsed; }

    // Appends a range to the dump: stream (byte columns, endCol -1 = line
    // end) or column mode (display columns).
    bool GetText(CMemDump& dump, int startLine, int startCol, int endLine, int endCol, bool columnMode);
    int GetMaxLineLen() const { return m_nMaxPieceLen; }

    bool StoreLine(std::string_view text, int line);
    // Stores a text that may exceed 2048 bytes: cut or wrapped by the
    // over-long-line option, keeping the last tailLength bytes together in
    // the last piece. Answers the last line written, -1 on failure.
    int StoreLineText(std::string_view text, int line, int tailLength, bool record);
    bool AppendLine(std::string_view text);
    bool MoveLineRecords(int from, int count, bool open);
    bool EnsureLineChunks(int line);
    bool EnsureHeapChunks(std::uint64_t offset);
    void TrimLineChunks();
    void TrimHeapChunks();
    bool ClearMarks(int kind);

    void SetOperateParam(UNDORETURN* param) { m_pOperateParam = param; }
    UNDORETURN* GetOperateParam() const { return m_pOperateParam; }
    int GetTabSize() const { return m_nTabSize; }
    void SetTabSize(int tab) { m_nTabSize = tab; }
    int GetLanguage() const { return m_nLanguage; }
    void SetLanguage(int language) { m_nLanguage = language; }
    int GetCacheLine() const { return m_nCacheLine; }

    // --- structure analysis and folding
    void AnalyseLine(std::string_view text, EDITLINEINFO* record);
    void LoadCarriedState(int line);
    void StoreCarriedState(EDITLINEINFO* record);
    bool IsCarriedStateChanged(const EDITLINEINFO* record) const;
    // Carries the engine's state on from `line` until a line already has it.
    // While no line is folded an edit carries it through at most the rescan
    // limit's lines; the rest waits for the first read of a record beyond.
    bool RescanStructure(int line);
    // Lines still waiting for their structure analysis.
    bool HasPendingRescan() const { return m_nFirstStale != INT_MAX; }
    void SetRescanLimit(int lines) { m_nRescanLimit = lines; }
    bool ReanalyseAllLines();
    void SetAllState(bool flag);
    void SetBlankState(bool flag);
    void SetCommentState(bool flag);
    void SetPreprocessState(bool flag);
    void SetDefineState(bool flag);
    void SetAllFunctionsState(bool flag);
    void SetPresentFunctionState(int line, bool flag);
    bool IsInFunction(int line) const;
    void ResetCarriedState();

  protected:
    // The record as it stands, without the waiting analysis: for edits,
    // which keep the waiting lines' places, and for readers of the text
    // offset and the mark word only.
    inline EDITLINEINFO* LineRecord(int line, bool bounded = true) const;
    // The heap text at an offset, read as GetLineText does; false when it
    // does not end within 2049 bytes. `scratch` holds a text that crosses
    // a chunk boundary.
    bool ReadHeapText(std::uint32_t offset, std::string_view* out, std::string* scratch) const;
    // The line's text, from the cache for the cached line.
    bool LineText(int line, std::string_view* out, std::string* scratch) const;
    // The line's stored text, ignoring the cache.
    bool StoredLineText(int line, std::string_view* out, std::string* scratch) const;
    // Appends text and NUL at m_nHeapUsed; false when the heap cannot grow.
    bool AppendToHeap(std::string_view text);
    // Heap room for `bytes` more; the engine compacts the heap when needed.
    virtual bool ReserveHeap(std::uint64_t bytes);
    void ResetStore();
    void FreeAllChunks();
    void FreeLineChunks();

    std::string m_szCacheLine;
    int m_nCacheLine = -1;
    int m_nTabSize = 4;
    UNDORETURN* m_pOperateParam = nullptr;
    int m_nMaxPieceLen = 0;
    // The line directory: chunks of up to kLinesPerChunk records in line
    // order. A chunk that overflows splits and one left small joins its
    // neighbour, so adding or removing lines moves at most a chunk's records.
    struct LineChunk {
        EDITLINEINFO* records;
        int first; // line of its first record
        int count;
    };
    std::vector<LineChunk> m_LineChunks;
    int m_nRecords = 0; // every line's record, and spare ones after the last line
    mutable std::size_t m_nChunkHint = 0;
    CPtrStack* m_pHeapChunks;
    int m_nLastLine = 0;
    std::uint32_t m_nHeapUsed = 0;
    int m_nLanguage = kLanguageOther;
    std::uint64_t m_nShownChanges = 0;

    // Carried structure state.
    int m_bInComment = 0;
    int m_nBraceDepth = 0;
    int m_nParenDepth = 0;

  private:
    EDITLINEINFO* FindLineRecord(int line, bool bounded) const;
    std::size_t ChunkOf(int line) const; // for 0 <= line < m_nRecords
    void RenumberChunks(std::size_t from);
    // Zero-filled records at `at` (at most m_nRecords); false when memory runs out.
    bool InsertRecords(int at, int count);
    void EraseRecords(int at, int count);
    bool CarryState(int line, int limit);
    // Analyses the waiting lines up to `through` (every line: INT_MAX).
    void ResolveStructure(int through);
    // The carried state after `line`, from its stored state and text.
    bool LoadStateAfter(int line);
    void ClearStaleLines();
    void NoteFolded();

    // Lines whose stored carried state may differ from what the line before
    // hands on, ascending. Between them every line's state follows from the
    // one before, so a rescan from one of them may stop where they agree.
    std::vector<int> m_StaleLines;
    int m_nFirstStale = INT_MAX;
    int m_nRescanLimit = kRescanLimit;
    // A fold command has hidden lines since the last full analysis: edits
    // then carry their state through to the end, so that every fold bit
    // stays as an immediate analysis leaves it.
    bool m_bFolded = false;

  protected:
    // File reading.
    char* m_pFileData = nullptr;
    std::size_t m_nFileSize = 0;
    const char* m_pFileRead = nullptr;
    std::string m_szReadLine;
};

inline EDITLINEINFO* CEditBufferBase::LineRecord(int line, bool bounded) const {
    // Most reads fall in the chunk of the last one.
    if (m_nChunkHint < m_LineChunks.size() && (!bounded || line <= m_nLastLine)) {
        const LineChunk& c = m_LineChunks[m_nChunkHint];
        if (line >= c.first && line < c.first + c.count) return c.records + (line - c.first);
    }
    return FindLineRecord(line, bounded);
}
