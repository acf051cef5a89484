// Edit operations, the undo history and the typing path.
#include "editor/engine/EditBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "platform/core/DbcsBytes.h"

using namespace kiv::editor;

namespace {
// Text of the latest column copy, or null. Block text equal to it is inserted as a column instead
// of a stream.
std::unique_ptr<std::string> g_columnCopy;

constexpr std::size_t kUndoChunkBytes = sizeof(UndoEntry) * CEditBuffer::kUndoChunkEntries;

// Upper bound of the extra lines that wrapping a text may create. Up to kMaxLineLength there are
// none; a length of 5000 above that limit gives 4 + 3 = 7.
std::int64_t WrapBound(std::int64_t length) {
    return length <= CEditBufferBase::kMaxLineLength ? 0 : length / 1024 + 3;
}

// Piece lengths of a text cut at its line breaks, as NextTextLine cuts it.
std::vector<std::int64_t> PieceLengths(std::string_view text) {
    // There is one more piece than there are line breaks: "ab\ncd" gives 2 and 2, and an empty
    // text gives a single 0.
    std::vector<std::int64_t> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            out.push_back(static_cast<std::int64_t>(text.size() - start));
            return out;
        }
        out.push_back(static_cast<std::int64_t>(lf - start));
        start = lf + 1;
    }
}

} // namespace

void SetColumnCopyText(const std::string* text) {
    g_columnCopy = text ? std::make_unique<std::string>(*text) : nullptr;
}
// The pointer is valid only until the next SetColumnCopyText, which replaces the string.
const std::string* GetColumnCopyText() {
    return g_columnCopy.get();
}

CEditBuffer::CEditBuffer() : m_pUndoChunks(new CPtrStack(kUndoChunkCapacity)) {
    EnsureUndoChunks(0);
}

CEditBuffer::~CEditBuffer() {
    m_bFuncFlag = false;
    // The stack's destructor frees only its pointer array, so the chunks have to go first.
    m_pUndoChunks->FreeTop(-1);
    delete m_pUndoChunks;
}

// ---------------------------------------------------------------- history

UndoEntry* CEditBuffer::GetUndoEntry(int index, bool bounded) const {
    // With bounded set, entries past m_nUndoLast count as absent. RecordLineState passes false to
    // reach the slot it is about to fill.
    if (index < 0 || (bounded && index > m_nUndoLast)) return nullptr;
    // Index kUndoChunkEntries + 2 is entry 2 of chunk 1. Chunks are not moved as the history
    // grows, so an entry pointer stays valid until its chunk is freed.
    auto* chunk = static_cast<UndoEntry*>(m_pUndoChunks->GetAt(index / kUndoChunkEntries));
    return chunk ? chunk + index % kUndoChunkEntries : nullptr;
}

// Adds zeroed chunks until index has a slot. On failure the chunks already added stay, which does
// no harm because the count of used entries is kept apart in m_nUndoLast.
bool CEditBuffer::EnsureUndoChunks(int index) {
    if (index < 0) return true;
    while (m_pUndoChunks->GetCount() * kUndoChunkEntries <= index) {
        void* block = std::calloc(1, kUndoChunkBytes);
        if (!block) return false;
        // Push did not take the block, so it is still ours to free.
        if (!m_pUndoChunks->Push(block)) {
            std::free(block);
            return false;
        }
    }
    return true;
}

void CEditBuffer::TrimUndoChunks() {
    // Keeps the chunk that the next entry will go into, so at least one remains even with an empty
    // history.
    int needed = (m_nUndoLast + 1) / kUndoChunkEntries + 1;
    if (m_pUndoChunks->GetCount() > needed) m_pUndoChunks->FreeTop(m_pUndoChunks->GetCount() - needed);
}

// Typing still held in the cached line is discarded, not committed. A caller that wants to keep it
// has to run UpdateLine first.
void CEditBuffer::ResetUndoHistory() {
    m_nUndoLast = -1;
    m_nUndoPos = -1;
    m_pUndoChunks->FreeTop(-1);
    TrimUndoChunks();
    EnsureUndoChunks(0);
    m_History.Clear();
    m_nCacheLine = -1;
}

// Appends one line image to the history and makes it the current undo position. Entries past
// m_nUndoPos must have been dropped before, as BeginUndoGroup does, or the new entry would follow
// undone ones.
bool CEditBuffer::RecordLineState(int line, std::uint32_t textOffset, bool after, int) {
    int index = m_nUndoLast + 1;
    if (!m_pOperateParam || !EnsureUndoChunks(index)) return false;
    UndoEntry* e = GetUndoEntry(index, false);
    // The low byte of nOperate carries the code of the group; the higher bits are kept.
    m_pOperateParam->nOperate = (m_pOperateParam->nOperate & ~0xFF) | m_nGroupCode;
    e->nGroup = m_nGroupId;
    e->bAfter = after ? 1 : 0;
    e->nLine = line;
    e->nImageOffset = textOffset;
    e->nLink = 0;
    // Provisional: CloseOperation overwrites the copy in the first and last entries, the two that
    // DoRedo and DoUndo read, once the caret and line numbers are final.
    e->ret = *m_pOperateParam;
    m_nUndoLast = index;
    m_nUndoPos = index;
    return true;
}

// Operations recorded until the next call share one group id, and DoUndo and DoRedo take them as
// one step. Entries that were undone are dropped here, which ends the chance to redo them.
void CEditBuffer::BeginUndoGroup(int code) {
    if (m_nUndoLast != m_nUndoPos) {
        m_nUndoLast = m_nUndoPos;
        const UndoEntry* e = GetUndoEntry(m_nUndoPos);
        // The id continues from the entry now on top. With no entry it restarts at -1, so the new
        // group becomes 0.
        m_nGroupId = e ? e->nGroup : -1;
    }
    ++m_nGroupId;
    m_nGroupCode = static_cast<std::uint8_t>(code);
}

// Links the first and last entries of an operation to each other. DoUndo arrives at the last and
// jumps to the first, DoRedo the other way round. A single entry links to itself, and an operation
// that recorded nothing returns false.
bool CEditBuffer::CloseOperation(int first) {
    UndoEntry* f = GetUndoEntry(first);
    if (!f) return false;
    UndoEntry* l = GetUndoEntry(m_nUndoLast);
    f->nLink = m_nUndoLast;
    f->ret = *m_pOperateParam;
    l->nLink = first;
    l->ret = *m_pOperateParam;
    return true;
}

bool CEditBuffer::IsCanDoUndo() const {
    if (m_History.IsEmpty()) return GetUndoEntry(m_nUndoPos) != nullptr;
    return m_History.HasCurrent() || GetUndoEntry(m_nUndoPos) != nullptr;
}

bool CEditBuffer::IsCanDoRedo() const {
    // Stored entries come before undone typing here, the same order in which DoRedo looks for
    // work.
    return GetUndoEntry(m_nUndoPos + 1) != nullptr || (!m_History.IsEmpty() && !m_History.IsAtLast());
}

bool CEditBuffer::IsModified() const {
    // Undoing everything back to the start makes the buffer unmodified again.
    return m_nUndoPos != -1 || m_History.HasCurrent();
}

std::string CEditBuffer::GetDataBufferText() const {
    const UndoEntry* e = GetUndoEntry(m_nUndoLast);
    if (!e) return {};
    std::string scratch;
    std::string_view text;
    return ReadHeapText(e->nImageOffset, &text, &scratch) ? std::string(text) : std::string();
}

// ---------------------------------------------------------------- capacity

void CEditBuffer::Estimate::AddStore(std::int64_t length) {
    // Each wrapped piece costs its own terminating NUL, one line and one undo entry. A text of 10
    // bytes within the limit adds 11 bytes, no line and one entry.
    std::int64_t wraps = WrapBound(length);
    bytes += length + 1 + wraps;
    lines += wraps;
    entries += 1 + wraps;
}

std::int64_t CEditBuffer::LineLength(int line) const {
    std::string scratch;
    std::string_view text;
    return LineText(line, &text, &scratch) ? static_cast<std::int64_t>(text.size()) : 0;
}

std::int64_t CEditBuffer::ExpandedLength(int line) const {
    std::string scratch;
    std::string_view text;
    if (!LineText(line, &text, &scratch)) return 0;
    // No byte is wider than one tab stop, so a line of kMaxLineLength bytes cannot expand past tab
    // * kMaxLineLength.
    int tab = std::max(m_nTabSize, 1);
    return std::min<std::int64_t>(OffsetToColumn(text, static_cast<int>(text.size()), tab),
                                  std::int64_t(tab) * kMaxLineLength);
}

// The code has to be kOpInsertBlock, which is why the replace path passes that constant instead of
// its own code.
bool CEditBuffer::UseColumnInsert(int code, std::string_view text) const {
    return code == kOpInsertBlock && g_columnCopy && *g_columnCopy == text;
}

// An upper bound of the heap bytes, new lines and undo entries an
// operation needs, so that it can be refused before it changes anything.
bool CEditBuffer::EstimateEdit(int code, std::string_view text, Estimate* e) {
    const UNDORETURN& r = *m_pOperateParam;
    std::vector<std::int64_t> pieces = PieceLengths(text);
    // The number of line breaks, and so of lines that the text adds before any wrapping.
    const std::int64_t n = static_cast<std::int64_t>(pieces.size()) - 1;
    const std::int64_t textLen = static_cast<std::int64_t>(text.size());
    auto streamInsert = [&](std::int64_t lineLen, std::int64_t col) {
        // InsertStream does not pad an empty line, so the column adds nothing there. On other
        // lines it covers both the kept text and any padding.
        std::int64_t head = lineLen == 0 ? 0 : std::max<std::int64_t>(col, 0);
        std::int64_t tail = lineLen; // at most the whole line follows the insertion point
        // One entry for the before image; AddStore counts the after images.
        e->entries += 1;
        e->lines += n;
        if (n == 0) {
            e->AddStore(head + textLen + tail);
        } else {
            for (std::int64_t k = 0; k <= n; ++k)
                e->AddStore(pieces[k] + (k == 0 ? head : 0) + (k == n ? tail : 0));
        }
    };
    auto lineSpan = [&](int a, int b) {
        if (a > b) std::swap(a, b);
        return std::pair<int, int>(std::max(a, 0), std::min(b, m_nLastLine));
    };
    auto streamDelete = [&]() -> std::int64_t {
        auto [s, t] = lineSpan(r.nStartLine, r.nEndLine);
        // The larger column bounds the padding that DeleteStream adds when the start lies past the
        // end of its line.
        std::int64_t col = std::max({r.nStartCol, r.nEndCol, 0});
        std::int64_t joined = col + LineLength(s) + LineLength(t);
        e->entries += t - s + 1;
        e->AddStore(joined);
        return joined;
    };
    auto columnDelete = [&]() {
        auto [s, t] = lineSpan(r.nStartLine, r.nEndLine);
        for (int l = s; l <= t; ++l) {
            e->entries += 1;
            // Lines are counted at their expanded length because DeleteColumn writes tabs back as
            // spaces.
            e->AddStore(ExpandedLength(l));
        }
    };
    auto deleteRange = [&]() -> std::int64_t {
        if (r.bColumn) {
            columnDelete();
            return 0;
        }
        return streamDelete();
    };
    switch (code) {
    case kOpInsert:
        streamInsert(LineLength(r.nStartLine), r.nStartCol);
        break;
    case kOpInsertBlock:
        if (UseColumnInsert(code, text)) {
            int tab = std::max(m_nTabSize, 1);
            // Stands in for the insertion column, which InsertColumn works out only later. The 2
            // leaves room for the step past a split character.
            std::int64_t col = std::int64_t(tab) * kMaxLineLength + 2;
            int L = std::max(r.nStartLine, 0);
            e->lines += std::max<std::int64_t>(0, L + n - m_nLastLine);
            for (std::int64_t k = 0; k <= n; ++k) {
                e->entries += 1;
                e->AddStore(std::max(ExpandedLength(static_cast<int>(L + k)), col) + pieces[k]);
            }
            // InsertColumn stores an empty line for each line between the old end and L.
            for (int g = m_nLastLine + 1; g < L; ++g)
                e->AddStore(0);
        } else {
            streamInsert(LineLength(r.nStartLine), r.nStartCol);
        }
        break;
    case kOpDelete:
        deleteRange();
        break;
    case kOpReplace:
    case kOpReplaceBlock:
    case kOpMove: {
        std::int64_t joined = deleteRange();
        std::int64_t target = code == kOpMove ? LineLength(r.nCaretLine) + std::max(r.nCaretCol, 0) : 0;
        // The deletion has not run yet, so the length of the line that will receive the text is
        // unknown. The sum of the joined line, the target line and a full line takes its place.
        streamInsert(joined + target + kMaxLineLength, std::max({r.nStartCol, r.nCaretCol, 0}));
        break;
    }
    case kOpIndent:
    case kOpUnindent:
    case kOpComment:
    case kOpUncomment: {
        auto [s, t] = lineSpan(r.nStartLine, r.nEndLine);
        for (int l = s; l <= t; ++l) {
            // One before and one after image per line. No new lines are counted, because
            // ChangeLines skips a line that would grow past kMaxLineLength.
            e->entries += 2;
            e->bytes += LineLength(l) + 3;
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// Gets all the room an operation may need before it touches the text. On false the text and the
// history still read as before, though spare chunks may have been added. The limits are tested
// before the casts to int.
bool CEditBuffer::ReserveEdit(const Estimate& e) {
    if (m_nLastLine + e.lines >= kMaxLines) return false;
    if (!EnsureLineChunks(static_cast<int>(m_nLastLine + e.lines))) return false;
    if (m_nUndoLast + e.entries + 4 >= std::int64_t(kUndoChunkEntries) * kUndoChunkCapacity) return false;
    if (!EnsureUndoChunks(static_cast<int>(m_nUndoLast + e.entries + 4))) return false;
    return ReserveHeap(static_cast<std::uint64_t>(e.bytes));
}

// May compact the heap, which changes text offsets and m_nHeapUsed. Read offsets and views into
// the heap only after this call, never across it.
bool CEditBuffer::ReserveHeap(std::uint64_t bytes) {
    if (std::uint64_t(m_nHeapUsed) + bytes > kHeapCapacity) {
        // A compaction only helps when garbage can have piled up since the
        // last one: the heap grew, or undone entries were dropped.
        bool worth =
            m_nHeapUsed >= m_nCompactedUsed + kHeapCapacity / 64 || m_nUndoLast < m_nCompactedUndoLast;
        if (!worth || !CompactHeap()) return false;
        m_nCompactedUsed = m_nHeapUsed;
        m_nCompactedUndoLast = m_nUndoLast;
    }
    return CEditBufferBase::ReserveHeap(bytes);
}

// Rebuilds the text heap from the texts that the line records and the undo
// history still refer to.
bool CEditBuffer::CompactHeap() {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(static_cast<std::size_t>(m_nLastLine + 1 + m_nUndoLast + 1));
    for (int i = 0; i <= m_nLastLine; ++i)
        if (const EDITLINEINFO* r = LineRecord(i)) offsets.push_back(r->nTextOffset);
    // Runs to m_nUndoLast, not m_nUndoPos, so the images that redo needs survive too.
    for (int i = 0; i <= m_nUndoLast; ++i)
        if (const UndoEntry* e = GetUndoEntry(i)) offsets.push_back(e->nImageOffset);
    std::sort(offsets.begin(), offsets.end());
    // A line's current text is often also an undo image. Removing duplicates copies such a text
    // once and lets both users share the new offset.
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

    auto fresh = std::make_unique<CPtrStack>(kHeapChunkCapacity);
    std::vector<std::uint32_t> moved(offsets.size());
    std::uint64_t used = 0;
    bool ok = true;
    std::string scratch;
    std::string_view text;
    for (std::size_t k = 0; k < offsets.size() && ok; ++k) {
        // An unreadable text becomes an empty one but keeps its place, so remap finds an entry for
        // each old offset.
        if (!ReadHeapText(offsets[k], &text, &scratch)) text = {};
        std::uint64_t end = used + text.size() + 1;
        if (end > kHeapCapacity) {
            ok = false;
            break;
        }
        while (std::uint64_t(fresh->GetCount()) * kHeapChunkSize < end) {
            void* block = std::calloc(1, kHeapChunkSize);
            if (!block || !fresh->Push(block)) {
                std::free(block);
                ok = false;
                break;
            }
        }
        if (!ok) break;
        moved[k] = static_cast<std::uint32_t>(used);
        // Copy the text and its NUL, continuing in the next chunk where one ends.
        const std::size_t total = text.size() + 1;
        // With 3 bytes left in a chunk, a text of 4 bytes takes two passes: 3 bytes, then 1 byte
        // and the NUL. If only the NUL is left for the last pass, fromText is 0.
        for (std::size_t done = 0; done < total;) {
            char* chunk = static_cast<char*>(fresh->GetAt(static_cast<int>(used / kHeapChunkSize)));
            std::size_t pos = used % kHeapChunkSize;
            std::size_t n = std::min<std::size_t>(kHeapChunkSize - pos, total - done);
            std::size_t fromText = done < text.size() ? std::min(n, text.size() - done) : 0;
            if (fromText) std::memcpy(chunk + pos, text.data() + done, fromText);
            if (fromText < n) chunk[pos + fromText] = '\0';
            done += n;
            used += n;
        }
    }
    // Up to here the old heap and the offsets are untouched, so giving up only costs the new
    // chunks. They are freed by hand because the stack does not free its blocks.
    if (!ok) {
        fresh->FreeTop(-1);
        return false;
    }
    // The list is sorted and holds each offset in use, so lower_bound lands on an exact match.
    auto remap = [&](std::uint32_t old) {
        auto it = std::lower_bound(offsets.begin(), offsets.end(), old);
        return moved[static_cast<std::size_t>(it - offsets.begin())];
    };
    for (int i = 0; i <= m_nLastLine; ++i)
        if (EDITLINEINFO* r = LineRecord(i)) r->nTextOffset = remap(r->nTextOffset);
    for (int i = 0; i <= m_nUndoLast; ++i)
        if (UndoEntry* e = GetUndoEntry(i)) e->nImageOffset = remap(e->nImageOffset);
    // The old chunks may go only now, since the copy loop read from them and the records pointed
    // into them until the remap.
    m_pHeapChunks->FreeTop(-1);
    delete m_pHeapChunks;
    m_pHeapChunks = fresh.release();
    m_nHeapUsed = static_cast<std::uint32_t>(used);
    return EnsureHeapChunks(m_nHeapUsed);
}

// ---------------------------------------------------------------- Operate

bool CEditBuffer::Operate(int code, const char* text, int) {
    if (!m_pOperateParam) return false;
    // ClearPendingIndent compares this counter to learn whether anything was edited in between.
    // Only a change matters, not the size of the step.
    ++m_nEditCount;
    std::string_view t = text ? std::string_view(text) : std::string_view();
    if (code == kOpInsert) {
        const UNDORETURN& r = *m_pOperateParam;
        // Counts as typing: at most one byte, or text starting with a double-byte lead, and no
        // line break. Such text goes to the cached line instead of getting its own undo group.
        bool typed = (t.size() < 2 || kiv::IsDbcsByte(static_cast<unsigned char>(t[0]))) &&
                     t.find_first_of("\r\n") == std::string_view::npos;
        if (typed && r.nStartLine >= 0 && r.nStartLine <= m_nLastLine) {
            // The line length after padding to the start column. If the result would pass
            // kMaxLineLength the full path is taken, which can wrap.
            std::int64_t padded = std::max<std::int64_t>(LineLength(r.nStartLine), std::max(r.nStartCol, 0));
            if (padded + static_cast<std::int64_t>(t.size()) <= kMaxLineLength) return TypeText(t);
        }
    }
    // Pending typing is committed first, so that the operation works on the stored text and its
    // undo entries come after those of the typing.
    if (!UpdateLine()) return false;
    BeginUndoGroup(code);
    return OperateDispatch(code, t);
}

// Orders a stream range by line, then by column: (5,2)-(3,7) becomes (3,7)-(5,2). It does not suit
// column blocks, whose lines and columns are ordered separately.
void CEditBuffer::NormalizeRange() {
    UNDORETURN& r = *m_pOperateParam;
    if (r.nStartLine > r.nEndLine || (r.nStartLine == r.nEndLine && r.nStartCol > r.nEndCol)) {
        std::swap(r.nStartLine, r.nEndLine);
        std::swap(r.nStartCol, r.nEndCol);
    }
}

// Opens no undo group itself, so several calls after one BeginUndoGroup are undone together.
bool CEditBuffer::OperateDispatch(int code, std::string_view text) {
    if (!m_pOperateParam) return false;
    ++m_nEditCount;
    UNDORETURN& r = *m_pOperateParam;
    if (code == kOpDelete || code == kOpReplace || code == kOpReplaceBlock || code == kOpMove) {
        if (!r.bColumn) NormalizeRange();
    }
    Estimate estimate;
    // Refused before any line changes, so a false here leaves nothing to roll back.
    if (!EstimateEdit(code, text, &estimate) || !ReserveEdit(estimate)) return false;

    int first = m_nUndoLast + 1;
    // Closes the deletion as an operation of its own within the group and moves first on to the
    // insertion. An empty range recorded nothing and is skipped.
    auto closeDeletion = [&]() {
        if (m_nUndoLast >= first) CloseOperation(first);
        first = m_nUndoLast + 1;
    };
    switch (code) {
    case kOpMove: {
        // Copied because DeleteRange reorders the range and overwrites the caret fields that hold
        // the destination.
        const int sLine = r.nStartLine, sCol = r.nStartCol, eLine = r.nEndLine, eCol = r.nEndCol;
        int dLine = r.nCaretLine, dCol = r.nCaretCol;
        DeleteRange();
        const int a = r.nCaretLine;
        if (dLine == eLine && dCol >= eCol) {
            dCol = dCol - eCol + (a == sLine ? sCol : 0);
            dLine = a;
        } else if (dLine > eLine) {
            // Lines below the block moved up by the lines the deletion removed.
            dLine = dLine - eLine + a;
        }
        closeDeletion();
        r.nStartLine = dLine;
        r.nStartCol = dCol;
        r.bColumn = 0;
        InsertText(text, false);
        break;
    }
    case kOpReplace:
    case kOpReplaceBlock:
        DeleteRange();
        closeDeletion();
        InsertText(text, code == kOpReplaceBlock && UseColumnInsert(kOpInsertBlock, text));
        // Block text that went in as a stream also clears the remembered column copy, so pasting
        // it later is not taken for a column.
        if (code == kOpReplaceBlock && !UseColumnInsert(kOpInsertBlock, text)) SetColumnCopyText(nullptr);
        break;
    case kOpInsert:
        InsertText(text, false);
        break;
    case kOpInsertBlock: {
        bool column = UseColumnInsert(code, text);
        if (!column && r.bColumn) SetColumnCopyText(nullptr);
        InsertText(text, column);
        break;
    }
    case kOpDelete:
        DeleteRange();
        break;
    case kOpIndent:
    case kOpUnindent:
    case kOpComment:
    case kOpUncomment:
        ChangeLines(code);
        break;
    default:
        break;
    }
    // True when the last step recorded at least one undo entry.
    return CloseOperation(first);
}

bool CEditBuffer::InsertText(std::string_view text, bool column) {
    m_pOperateParam->bColumn = column ? 1 : 0;
    return column ? InsertColumn(text) : InsertStream(text);
}

bool CEditBuffer::InsertStream(std::string_view text) {
    UNDORETURN& r = *m_pOperateParam;
    const int L = r.nStartLine;
    const int C = std::max(r.nStartCol, 0);
    if (L < 0 || L > m_nLastLine) return false;
    // For undo and redo, nStartLine to nEndLine are the lines before the operation and nStartLine
    // to nCaretLine the lines after it. Each edit method has to leave these fields that way.
    r.nEndLine = L;
    r.nEndCol = C;
    // Analysis carries state from one line to the next, so the state handed to line L must be
    // loaded before the first line is stored.
    LoadCarriedState(L);
    std::string line;
    if (!GetLineText(L, line)) return false;
    const int len = static_cast<int>(line.size());
    // A column past the end is padded with spaces: "abc" at column 5 becomes "abc" and two spaces.
    // An empty line gets no padding.
    std::string head =
        len == 0 ? std::string() : (C <= len ? line.substr(0, C) : line + std::string(C - len, ' '));
    std::string tail = C < len ? line.substr(C) : std::string();
    const int n = CountLineBreaks(text);
    // The before image has to be recorded while the line record still points to the old text.
    RecordLineState(L, LineRecord(L)->nTextOffset, false, 0);
    if (n > 0) {
        if (!EnsureLineChunks(m_nLastLine + n)) return false;
        MoveLineRecords(L + 1, n, true);
        m_nLastLine += n;
    }
    int last;
    if (n == 0) {
        r.nCaretLine = L;
        r.nCaretCol = static_cast<int>(head.size() + text.size());
        last = StoreLineText(head + std::string(text) + tail, L, static_cast<int>(tail.size()), true);
    } else {
        // NextTextLine walks a NUL-terminated string and moves p on, and a string_view promises no
        // NUL, hence the copy.
        std::string owned(text);
        const char* p = owned.c_str();
        last = StoreLineText(head + NextTextLine(p), L, 0, true);
        for (int k = 1; k < n && last >= 0; ++k)
            last = StoreLineText(NextTextLine(p), last + 1, 0, true);
        if (last < 0) return false;
        std::string lastPiece = NextTextLine(p);
        r.nCaretLine = last + 1;
        r.nCaretCol = static_cast<int>(lastPiece.size());
        // Inserting "x\ny" at column 1 of "ab" stores "ax" and then "yb", with the caret at column
        // 1 of the second line.
        last = StoreLineText(lastPiece + tail, last + 1, static_cast<int>(tail.size()), true);
    }
    if (last < 0) return false;
    // A different last line means the text wrapped further down, so the caret goes to the start of
    // that last line.
    if (last != r.nCaretLine) r.nCaretCol = 0;
    r.nCaretLine = r.nResultLine = last;
    return RescanStructure(last + 1);
}

bool CEditBuffer::InsertColumn(std::string_view text) {
    UNDORETURN& r = *m_pOperateParam;
    int L = std::max(r.nStartLine, 0);
    const int tab = std::max(m_nTabSize, 1);
    std::string line;
    int C = 0;
    // From here on C is a display column shared by all rows, not a byte offset. Past the last line
    // it stays 0.
    if (L <= m_nLastLine && GetLineText(L, line)) C = OffsetToColumn(line, std::max(r.nStartCol, 0), tab);
    const int n = CountLineBreaks(text);
    const int oldLast = m_nLastLine;
    r.nEndLine = std::min(oldLast, L + n);
    r.nEndCol = 0;
    int cur = L;
    if (L + n > m_nLastLine) {
        if (!EnsureLineChunks(L + n)) return false;
        MoveLineRecords(m_nLastLine + 1, L + n - m_nLastLine, true);
        m_nLastLine = L + n;
    }
    if (L > oldLast) {
        // The state carried into the first new line is what the old last
        // line hands on.
        std::string lastText;
        EDITLINEINFO* lastInfo = LineRecord(oldLast);
        LoadCarriedState(oldLast);
        if (lastInfo && GetLineText(oldLast, lastText)) AnalyseLine(lastText, lastInfo);
    } else {
        LoadCarriedState(L);
    }
    r.nStartLine = L;
    if (L > oldLast + 1) {
        // Lines between the old end and the insertion point become empty
        // lines of this operation, so that redo re-creates them too.
        r.nStartLine = oldLast + 1;
        for (int g = oldLast + 1; g < L; ++g)
            if (StoreLineText("", g, 0, true) < 0) return false;
    }
    std::string owned(text);
    const char* p = owned.c_str();
    // cur is where the next row now lies. It runs ahead of L + k as soon as an earlier row has
    // wrapped into extra lines.
    int last = cur - 1;
    for (int k = 0; k <= n; ++k) {
        std::string piece = NextTextLine(p);
        line.clear();
        if (L + k <= oldLast) {
            // Before images carry the numbering the undo restores them to.
            RecordLineState(L + k, LineRecord(cur)->nTextOffset, false, 0);
            if (!GetLineText(cur, line)) return false;
        }
        // Once tabs are spaces, a column equals a byte offset and the line can be cut at c.
        // Inserting "X\nY" at column 2 of "abcd" and "e" gives "abXcd" and "e Y".
        std::string expanded = ExpandTabs(line, tab);
        int c = C;
        // Steps past a double-byte character instead of splitting it.
        if (c < static_cast<int>(expanded.size()) && !IsCharBoundary(expanded, c)) ++c;
        if (static_cast<int>(expanded.size()) < c) expanded.append(c - expanded.size(), ' ');
        std::string rest = expanded.substr(c);
        std::string updated = expanded.substr(0, c) + piece + rest;
        if (k == n) {
            r.nCaretLine = r.nResultLine = cur;
            r.nCaretCol = c + static_cast<int>(piece.size());
        }
        last = StoreLineText(updated, cur, static_cast<int>(rest.size()), true);
        if (last < 0) return false;
        cur = last + 1;
    }
    if (last != r.nCaretLine) r.nCaretCol = 0;
    r.nCaretLine = r.nResultLine = last;
    return RescanStructure(last + 1);
}

bool CEditBuffer::DeleteRange() {
    return m_pOperateParam->bColumn ? DeleteColumn() : DeleteStream();
}

bool CEditBuffer::DeleteStream() {
    UNDORETURN& r = *m_pOperateParam;
    NormalizeRange();
    // Nothing is recorded for an empty range, and CloseOperation then reports false.
    if (r.nStartLine == r.nEndLine && r.nStartCol == r.nEndCol) return false;
    const int S = r.nStartLine, E = r.nEndLine;
    if (S < 0 || E > m_nLastLine) return false;
    const int sc = std::max(r.nStartCol, 0), ec = std::max(r.nEndCol, 0);
    LoadCarriedState(S);
    std::string lineS, lineE;
    if (!GetLineText(S, lineS) || !GetLineText(E, lineE)) return false;
    const int lenS = static_cast<int>(lineS.size());
    std::string head =
        lenS == 0 ? std::string() : (sc <= lenS ? lineS.substr(0, sc) : lineS + std::string(sc - lenS, ' '));
    std::string tail = ec < static_cast<int>(lineE.size()) ? lineE.substr(ec) : std::string();
    // All the lines are recorded before any record moves, since joining them overwrites or drops
    // these records.
    for (int l = S; l <= E; ++l)
        RecordLineState(l, LineRecord(l)->nTextOffset, false, 0);
    if (E > S) {
        MoveLineRecords(E + 1, E - S, false);
        m_nLastLine -= E - S;
    }
    r.nResultLine = S;
    // Deleting from column 2 of "abcd" to column 1 of the next line "efgh" stores "abfgh".
    int last = StoreLineText(head + tail, S, static_cast<int>(tail.size()), true);
    TrimLineChunks();
    if (last < 0) return false;
    r.nCaretLine = last;
    r.nCaretCol = sc;
    return RescanStructure(last + 1);
}

bool CEditBuffer::DeleteColumn() {
    UNDORETURN& r = *m_pOperateParam;
    // The block is a rectangle, so lines and columns are put in order independently.
    if (r.nStartLine > r.nEndLine) std::swap(r.nStartLine, r.nEndLine);
    if (r.nStartCol > r.nEndCol) std::swap(r.nStartCol, r.nEndCol);
    const int S = r.nStartLine, E = std::min(r.nEndLine, m_nLastLine);
    if (S < 0 || S > E) return false;
    if (S == r.nEndLine && r.nStartCol == r.nEndCol) return false;
    // Undo looks for one before image for each line up to nEndLine, so it must not point past the
    // last line.
    r.nEndLine = E;
    const int a0 = std::max(r.nStartCol, 0), b0 = std::max(r.nEndCol, 0);
    const int tab = std::max(m_nTabSize, 1);
    r.nCaretLine = r.nResultLine = E;
    r.nCaretCol = a0;
    LoadCarriedState(S);
    int cur = S, last = S - 1;
    std::string line;
    for (int l = S; l <= E; ++l) {
        // The image is numbered l, the line before wrapping, but read from cur, where the line
        // lies now.
        RecordLineState(l, LineRecord(cur)->nTextOffset, false, 0);
        if (!GetLineText(cur, line)) return false;
        std::string expanded = ExpandTabs(line, tab);
        const int len = static_cast<int>(expanded.size());
        int a = a0, b = b0;
        // The left edge moves back and the right edge forward, so a double-byte character that is
        // partly inside the block is removed whole.
        if (a < len && !IsCharBoundary(expanded, a)) --a;
        if (b < len && !IsCharBoundary(expanded, b)) ++b;
        // A line shorter than the left edge gets a and b equal to its length and so loses nothing.
        a = std::min(a, len);
        b = std::min(b, len);
        std::string updated = expanded.substr(0, a) + expanded.substr(b);
        last = StoreLineText(updated, cur, len - b, true);
        if (last < 0) return false;
        cur = last + 1;
    }
    // The caret line is the last line written, so that undo and redo find
    // the line count of a block whose lines had to be wrapped.
    r.nCaretLine = r.nResultLine = last;
    return RescanStructure(last + 1);
}

bool CEditBuffer::ChangeLines(int code) {
    UNDORETURN& r = *m_pOperateParam;
    if (code == kOpIndent || code == kOpUnindent) --r.nEndLine;
    r.nEndLine = std::min(r.nEndLine, m_nLastLine);
    // The same number of lines before and after means that undo and redo move no line records.
    r.nCaretLine = r.nEndLine;
    r.nCaretCol = 0;
    const int S = std::max(r.nStartLine, 0);
    if (S > r.nEndLine) return false;
    const std::string mark = CommentMark(m_nLanguage);
    const int tab = std::max(m_nTabSize, 1);
    LoadCarriedState(S);
    std::string line;
    for (int l = S; l <= r.nEndLine; ++l) {
        EDITLINEINFO* info = LineRecord(l);
        if (!info || !GetLineText(l, line)) return false;
        RecordLineState(l, info->nTextOffset, false, 0);
        std::string updated;
        bool change = false;
        switch (code) {
        case kOpIndent:
            if (line.size() <= kMaxLineLength - 1) {
                updated = "\t" + line;
                change = true;
            }
            break;
        case kOpUnindent: {
            int start, length;
            if (GetTokenAt(line, 0, &start, &length) == ClassBlank) {
                // Removes at most one tab stop and only leading blanks. With a tab size of 4, two
                // leading spaces lose both, six lose four, and a leading tab loses one byte.
                int cut = std::min(length, ColumnToOffset(line, tab, tab, false));
                if (cut > 0) {
                    updated = line.substr(static_cast<std::size_t>(cut));
                    change = true;
                }
            }
            break;
        }
        case kOpComment:
            if (line.size() + mark.size() <= kMaxLineLength) {
                updated = mark + line;
                change = true;
            }
            break;
        case kOpUncomment:
            // An empty mark matches each line, and the text is stored unchanged.
            if (mark.empty() || line.compare(0, mark.size(), mark) == 0) {
                updated = line.substr(mark.size());
                change = true;
            }
            break;
        }
        if (change) {
            if (StoreLineText(updated, l, 0, true) < 0) return false;
        } else {
            // A line left alone still gets an after image, because DoRedo stops with false when a
            // line of the operation has none.
            RecordLineState(l, info->nTextOffset, true, 0);
            AnalyseLine(line, info); // carries the state on to the next line
        }
    }
    return RescanStructure(r.nEndLine + 1);
}

bool CEditBuffer::ClearPendingIndent(int line, std::string_view text, std::uint64_t editCount) {
    // Acts only if nothing was edited since the caller took editCount and the line is not being
    // typed in. The stored text must also still equal the given text and not be empty. No undo
    // entry is recorded.
    if (editCount != m_nEditCount || line == m_nCacheLine) return false;
    EDITLINEINFO* info = LineRecord(line);
    std::string scratch;
    std::string_view stored;
    if (!info || !StoredLineText(line, &stored, &scratch) || stored != text || stored.empty()) return false;
    // One byte for the NUL of an empty text. The reservation may compact the heap, so the offset
    // is read after it.
    if (!ReserveHeap(1)) return false;
    const std::uint32_t offset = m_nHeapUsed;
    if (!AppendToHeap("")) return false;
    info->nTextOffset = offset;
    ++m_nEditCount;
    LoadCarriedState(line);
    AnalyseLine("", info);
    RescanStructure(line + 1);
    return true;
}

// ---------------------------------------------------------------- typing

bool CEditBuffer::TypeText(std::string_view text) {
    UNDORETURN& r = *m_pOperateParam;
    const int L = r.nStartLine;
    const int C = std::max(r.nStartCol, 0);
    // Only one line is cached at a time, so a run on another line is committed before this one is
    // loaded.
    if (L != m_nCacheLine) {
        if (m_nCacheLine >= 0 && !UpdateLine()) return true;
        std::string line;
        if (!GetLineText(L, line)) return true;
        m_szCacheLine = line;
        m_nCacheLine = L;
    }
    std::string updated = InsertAtColumn(m_szCacheLine, text, C);
    const int cls = GetCharClass(text.empty() ? 0 : static_cast<unsigned char>(text[0]));
    const bool beforeFirst = !m_History.IsEmpty() && !m_History.HasCurrent();
    m_History.DropUndone();
    // A run goes on while the character class is the same and the text lands where the last item
    // left the caret. After a letter typed at column 4 the caret is 5, so a letter at 5 continues
    // and one at 9 does not.
    bool continues =
        m_History.IsEmpty() || beforeFirst ||
        (m_History.m_nRunClass == cls && m_History.Current() && m_History.Current()->caretCol == C);
    if (!continues) {
        // Must run before m_szCacheLine gets the new text, so the commit holds only the finished
        // run. It also clears m_nCacheLine, which is set again because the same line stays cached.
        UpdateLine();
        m_nCacheLine = L;
    }
    m_szCacheLine = updated;
    // New typing makes stored redo entries unreachable, so they are dropped as in BeginUndoGroup.
    if (m_nUndoLast != m_nUndoPos) {
        m_nUndoLast = m_nUndoPos;
        const UndoEntry* e = GetUndoEntry(m_nUndoPos);
        m_nGroupId = e ? e->nGroup : -1;
    }
    if (m_History.IsEmpty()) {
        m_History.m_nRunTopLine = r.nTopLine;
        m_History.m_nRunStartCol = C;
        m_History.m_nRunClass = cls;
    }
    r.nOperate = (r.nOperate & ~0xFF) | kOpInsert;
    r.nCaretLine = r.nResultLine = L;
    r.nCaretCol = C + static_cast<int>(text.size());
    // Each item holds the whole line after the keystroke, so undo can swap the text in without
    // working out a difference.
    m_History.Append(updated, r.nCaretCol);
    LoadCarriedState(L);
    // Analyses the cached text; the stored text stays as it was until UpdateLine commits the run.
    if (EDITLINEINFO* info = LineRecord(L)) AnalyseLine(m_szCacheLine, info);
    RescanStructure(L + 1);
    return true;
}

// Turns the run of typing into one undo group with a before and an after image, then releases the
// cached line.
bool CEditBuffer::UpdateLine() {
    if (m_nCacheLine < 0) return true;
    const int L = m_nCacheLine;
    if (m_History.IsEmpty() || !m_History.HasCurrent()) {
        // Nothing typed, or every letter typed undone: the cached text is
        // the stored text. Its line number may even be stale, when undo
        // removed lines since, so nothing is committed.
        m_History.Clear();
        m_nCacheLine = -1;
        return true;
    }
    EDITLINEINFO* info = LineRecord(L);
    if (!info) return false;
    // Reserving comes before any change, and the offset for the after image is taken later, when a
    // compaction can no longer shift it.
    if (!ReserveHeap(m_szCacheLine.size() + 1) || !EnsureUndoChunks(m_nUndoLast + 2)) return false;
    UNDORETURN scratch{};
    UNDORETURN* saved = m_pOperateParam;
    UNDORETURN keep = saved ? *saved : UNDORETURN{};
    // RecordLineState and BeginUndoGroup's followers work through m_pOperateParam. A scratch block
    // keeps the caller's pending operation, which often triggered this commit, from being
    // overwritten.
    m_pOperateParam = &scratch;
    // The run data is copied out because Clear resets it.
    const int lastCol = m_History.Last().caretCol;
    const int runStart = m_History.m_nRunStartCol;
    const int runTop = m_History.m_nRunTopLine;
    m_History.Clear();
    BeginUndoGroup(kOpInsert);
    scratch = keep;
    scratch.nTopLine = runTop;
    scratch.nStartLine = scratch.nEndLine = L;
    scratch.nStartCol = scratch.nEndCol = runStart;
    scratch.nCaretLine = scratch.nResultLine = L;
    scratch.nCaretCol = lastCol;
    scratch.bColumn = 0;
    RecordLineState(L, info->nTextOffset, false, 0);
    const int first = m_nUndoLast;
    // m_nHeapUsed is where AppendToHeap will place the text below, so nothing may be added to the
    // heap in between.
    RecordLineState(L, m_nHeapUsed, true, 0);
    GetUndoEntry(first)->nLink = first + 1;
    GetUndoEntry(first)->ret = scratch;
    GetUndoEntry(first + 1)->nLink = first;
    GetUndoEntry(first + 1)->ret = scratch;
    std::uint32_t offset = m_nHeapUsed;
    bool ok = AppendToHeap(m_szCacheLine);
    if (ok) info->nTextOffset = offset;
    m_nCacheLine = -1;
    m_pOperateParam = saved;
    if (saved) *saved = keep;
    return ok;
}

// ---------------------------------------------------------------- undo / redo

bool CEditBuffer::ReloadCache() {
    // Undo and redo of stored entries can change the text beneath the cached line, so the copy is
    // read again.
    if (m_nCacheLine < 0) return true;
    std::string scratch;
    std::string_view text;
    if (!StoredLineText(m_nCacheLine, &text, &scratch)) return false;
    m_szCacheLine.assign(text);
    return true;
}

bool CEditBuffer::DoUndo() {
    ++m_nEditCount;
    if (!m_pOperateParam) return false;
    UNDORETURN& r = *m_pOperateParam;
    std::string scratch;
    std::string_view text;
    // Typing that is not yet committed is newer than the stored entries, so it is undone first,
    // one item per call.
    if (m_History.HasCurrent()) {
        const CLineEditHistory::Item* item = nullptr;
        const int L = m_nCacheLine;
        int col;
        if (m_History.Prev(&item) == CLineEditHistory::Step::Item) {
            m_szCacheLine = item->text;
            col = item->caretCol;
        } else {
            // Before the first item the line shows its stored text and the caret returns to where
            // the run began. The cached line is kept, so DoRedo can replay the items.
            if (!StoredLineText(L, &text, &scratch)) return false;
            m_szCacheLine.assign(text);
            col = m_History.m_nRunStartCol;
        }
        r.nOperate = (r.nOperate & ~0xFF) | kOpInsert;
        r.nTopLine = m_History.m_nRunTopLine;
        r.nStartLine = r.nEndLine = r.nCaretLine = r.nResultLine = L;
        r.nStartCol = r.nEndCol = r.nCaretCol = col;
        LoadCarriedState(L);
        if (EDITLINEINFO* info = LineRecord(L)) AnalyseLine(m_szCacheLine, info);
        RescanStructure(L + 1);
        return true;
    }
    UndoEntry* e = GetUndoEntry(m_nUndoPos);
    if (!e) return false;
    // Each pass takes back one operation, and the loop goes on while the entry below belongs to
    // the same group.
    for (;;) {
        const int P = m_nUndoPos;
        r = e->ret;
        const int first = e->nLink;
        const int group = e->nGroup;
        const int d = r.nEndLine - r.nCaretLine;
        if (d > 0) {
            if (!EnsureLineChunks(m_nLastLine + d)) return false;
            MoveLineRecords(r.nCaretLine + 1, d, true);
            m_nLastLine += d;
        } else if (d < 0) {
            MoveLineRecords(r.nCaretLine + 1, -d, false);
            m_nLastLine += d;
            TrimLineChunks();
        }
        LoadCarriedState(r.nStartLine);
        int pos = first;
        for (int line = r.nStartLine; line <= r.nEndLine; ++line) {
            const UndoEntry* b = nullptr;
            // Before and after images are mixed in one operation, so after images are skipped. The
            // before images must come in line order, one for each line.
            while (pos <= P && (b = GetUndoEntry(pos)) && b->bAfter)
                ++pos;
            if (pos > P || !b || b->nLine != line) return false;
            ++pos;
            EDITLINEINFO* info = LineRecord(line);
            if (!info) return false;
            // Only the offset changes; the old text is still in the heap, since compaction keeps
            // whatever the history refers to.
            info->nTextOffset = b->nImageOffset;
            if (!StoredLineText(line, &text, &scratch)) return false;
            AnalyseLine(text, info);
        }
        RescanStructure(r.nEndLine + 1);
        // The entries stay in place above the new position, where DoRedo finds them.
        m_nUndoPos = first - 1;
        e = GetUndoEntry(m_nUndoPos);
        if (!e || e->nGroup != group) break;
    }
    ReloadCache();
    return true;
}

bool CEditBuffer::DoRedo() {
    ++m_nEditCount;
    if (!m_pOperateParam) return false;
    UNDORETURN& r = *m_pOperateParam;
    std::string scratch;
    std::string_view text;
    int P = m_nUndoPos + 1;
    UndoEntry* e = GetUndoEntry(P);
    // Typing is replayed only when no stored entry is left above the position, the reverse of the
    // order in DoUndo.
    if (!e) {
        const CLineEditHistory::Item* item = nullptr;
        if (m_nCacheLine < 0 || m_History.Next(&item) != CLineEditHistory::Step::Item) return false;
        const int L = m_nCacheLine;
        r.nOperate = (r.nOperate & ~0xFF) | kOpInsert;
        r.nTopLine = m_History.m_nRunTopLine;
        r.nStartLine = r.nEndLine = r.nCaretLine = r.nResultLine = L;
        r.nCaretCol = item->caretCol;
        m_szCacheLine = item->text;
        LoadCarriedState(L);
        if (EDITLINEINFO* info = LineRecord(L)) AnalyseLine(m_szCacheLine, info);
        RescanStructure(L + 1);
        return true;
    }
    for (;;) {
        m_nUndoPos = P;
        r = e->ret;
        const int last = e->nLink;
        const int group = e->nGroup;
        const int d = r.nCaretLine - r.nEndLine;
        if (d > 0) {
            if (!EnsureLineChunks(m_nLastLine + d)) return false;
            MoveLineRecords(r.nEndLine + 1, d, true);
            m_nLastLine += d;
        } else if (d < 0) {
            MoveLineRecords(r.nEndLine + 1, -d, false);
            m_nLastLine += d;
            TrimLineChunks();
        }
        LoadCarriedState(r.nStartLine);
        int pos = P;
        for (int line = r.nStartLine; line <= r.nCaretLine; ++line) {
            const UndoEntry* a = nullptr;
            // Mirror of the loop in DoUndo: before images are skipped, and one after image is
            // needed for each line up to nCaretLine.
            while (pos <= last && (a = GetUndoEntry(pos)) && !a->bAfter)
                ++pos;
            if (pos > last || !a || a->nLine != line) return false;
            ++pos;
            EDITLINEINFO* info = LineRecord(line);
            if (!info) return false;
            info->nTextOffset = a->nImageOffset;
            if (!StoredLineText(line, &text, &scratch)) return false;
            AnalyseLine(text, info);
        }
        RescanStructure(r.nCaretLine + 1);
        m_nUndoPos = last;
        P = last + 1;
        e = GetUndoEntry(P);
        if (!e || e->nGroup != group) break;
    }
    ReloadCache();
    return true;
}

void CEditBuffer::OnCarriedStateLoaded(int line) {
    const EDITLINEINFO* r = LineRecord(line);
    if (!r) return;
    const std::uint16_t w = r->wStructState;
    // The first matching branch wins, so a line that opens a function and is a fold head is
    // handled here even if it also closes one.
    if ((w & OpensFunction) && (w & IsFoldHead)) {
        SetPresentFunctionState(line, false);
    } else if (r->nBraceDepth != 0 && (w & IsHidden)) {
        SetPresentFunctionState(line, false);
    } else if ((w & ClosesFunction) && !(w & OpensFunction)) {
        // For a line that only closes a function, the hidden flag of the line above decides.
        const EDITLINEINFO* prev = LineRecord(line - 1);
        if (prev && (prev->wStructState & IsHidden)) SetPresentFunctionState(line, false);
    } else if ((w & OpensFunction) && (w & ClosesFunction)) {
        const EDITLINEINFO* prev = LineRecord(line - 1);
        // The line closes one function and opens another, so the call goes to the line above,
        // which lies in the function that ends here.
        if (prev && (prev->wStructState & IsHidden) && IsInFunction(line - 1))
            SetPresentFunctionState(line - 1, false);
    }
}
