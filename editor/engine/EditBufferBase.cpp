/*
 * Keeps a document's lines as small records that point into a growing heap of NUL-terminated
 * texts. Storing a line appends its text to the heap, sets the new offset in its record and
 * analyses it; the earlier text stays in the heap, unreferenced by that record. Reads go the other
 * way, from line number to chunk, record, offset and text, except for the cached line, whose text
 * comes from memory. Records must exist before a line is stored, so growth comes first. Inserting
 * or erasing records also shifts the list of lines that still wait for structure analysis.
 */
#include "editor/engine/EditBufferBase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"

using namespace kiv::editor;

namespace {
constexpr std::size_t kLineChunkBytes = sizeof(EDITLINEINFO) * CEditBufferBase::kLinesPerChunk;

// Length of a piece of `text` from `start` of at most `want` bytes that does
// not end inside a two-byte character.
int CutPiece(std::string_view text, int start, int want) {
    // With `want` 1 in front of a two-byte character the answer is 0, so a caller that loops over
    // pieces has to force progress itself.
    std::string_view rest = text.substr(static_cast<std::size_t>(start));
    if (want >= static_cast<int>(rest.size())) return static_cast<int>(rest.size());
    if (want > 0 && !IsCharBoundary(rest, want)) --want;
    return want;
}
} // namespace

CEditBufferBase::CEditBufferBase() : m_pHeapChunks(new CPtrStack(kHeapChunkCapacity)) {
    // The find and replace histories are the user's: a new document keeps them.
    FetchParameterBlock();
    EnsureLineChunks(0);
    EnsureHeapChunks(0);
    // An empty document is one empty line.
    m_nLastLine = -1;
    AppendLine("");
}

CEditBufferBase::~CEditBufferBase() {
    // The heap chunks are freed through m_pHeapChunks, so this has to run before the stack itself
    // is deleted.
    FreeAllChunks();
    delete m_pHeapChunks;
    std::free(m_pFileData);
}

void CEditBufferBase::FreeAllChunks() {
    FreeLineChunks();
    m_pHeapChunks->FreeTop(-1);
}

void CEditBufferBase::FreeLineChunks() {
    for (LineChunk& c : m_LineChunks)
        std::free(c.records);
    m_LineChunks.clear();
    m_nRecords = 0;
    m_nChunkHint = 0;
}

bool CEditBufferBase::RecordLineState(int, std::uint32_t, bool, int) {
    return true;
}
void CEditBufferBase::OnCarriedStateLoaded(int) {}

EDITLINEINFO* CEditBufferBase::GetLineInfo(int line, bool bounded) const {
    // Reading a record includes the analysis an edit left for later.
    if (line >= m_nFirstStale) const_cast<CEditBufferBase*>(this)->ResolveStructure(line);
    return LineRecord(line, bounded);
}

EDITLINEINFO* CEditBufferBase::FindLineRecord(int line, bool bounded) const {
    if (line < 0 || (bounded && line > m_nLastLine) || m_LineChunks.empty()) return nullptr;
    if (line >= m_nRecords) {
        // Past the records: the free room of the last chunk.
        const LineChunk& c = m_LineChunks.back();
        return line - c.first < kLinesPerChunk ? c.records + (line - c.first) : nullptr;
    }
    const LineChunk& c = m_LineChunks[ChunkOf(line)];
    return c.records + (line - c.first);
}

int CEditBufferBase::CountShownLines(int from, int to) const {
    from = std::max(from, 0);
    // The range is clipped to lines that exist and have a counted record, so an oversized or
    // reversed range counts as 0 instead of reading beyond a chunk.
    to = std::min({to, m_nLastLine + 1, m_nRecords});
    if (from >= to) return 0;
    int shown = 0;
    for (std::size_t k = ChunkOf(from); k < m_LineChunks.size() && from < to; ++k) {
        const LineChunk& c = m_LineChunks[k];
        const int end = std::min(to, c.first + c.count);
        for (int i = from - c.first; i < end - c.first; ++i) {
            const std::uint16_t w = c.records[i].wStructState;
            shown += !(w & IsHidden) || (w & IsTempShown);
        }
        from = end;
    }
    return shown;
}

std::size_t CEditBufferBase::ChunkOf(int line) const {
    // Reads go line by line mostly: the chunk of the last read, or the next one.
    std::size_t k = m_nChunkHint;
    // The hint is only a guess and is checked against the chunk's range, so one left over from
    // before an insert costs a search, not a wrong record.
    if (k < m_LineChunks.size() && line >= m_LineChunks[k].first) {
        if (line < m_LineChunks[k].first + m_LineChunks[k].count) return k;
        if (++k < m_LineChunks.size() && line < m_LineChunks[k].first + m_LineChunks[k].count)
            return m_nChunkHint = k;
    }
    auto it = std::upper_bound(m_LineChunks.begin(), m_LineChunks.end(), line,
                               [](int l, const LineChunk& c) { return l < c.first; });
    return m_nChunkHint = static_cast<std::size_t>(it - m_LineChunks.begin()) - 1;
}

void CEditBufferBase::RenumberChunks(std::size_t from) {
    // Relies on the chunk before `from` being numbered correctly, so callers pass the lowest index
    // whose count or position changed.
    int first = from == 0 ? 0 : m_LineChunks[from - 1].first + m_LineChunks[from - 1].count;
    for (std::size_t k = from; k < m_LineChunks.size(); ++k) {
        m_LineChunks[k].first = first;
        first += m_LineChunks[k].count;
    }
}

// Three cases: the records fit in the chunk, they go after the very last record, or the chunk has
// to split. In the last two, all new blocks are allocated before existing records are touched, so
// running out of memory there leaves the lines as they were.
bool CEditBufferBase::InsertRecords(int at, int count) {
    constexpr std::size_t kSize = sizeof(EDITLINEINFO);
    if (count <= 0) return true;
    if (at < 0 || at > m_nRecords) return false;
    if (m_LineChunks.empty()) {
        auto* block = static_cast<EDITLINEINFO*>(std::calloc(1, kLineChunkBytes));
        if (!block) return false;
        m_LineChunks.push_back({block, 0, 0});
    }
    // ChunkOf accepts only counted lines, so an insert at m_nRecords picks the last chunk
    // directly. That also means `tail` is 0 only when adding at the very end.
    const std::size_t k = at == m_nRecords ? m_LineChunks.size() - 1 : ChunkOf(at);
    LineChunk& c = m_LineChunks[k];
    const int off = at - c.first, tail = c.count - off;
    if (c.count + count <= kLinesPerChunk) {
        std::memmove(c.records + off + count, c.records + off, kSize * static_cast<std::size_t>(tail));
        std::memset(c.records + off, 0, kSize * static_cast<std::size_t>(count));
        c.count += count;
    } else if (tail == 0) {
        // Records added at the end (a file being read): fill the chunk, then whole new ones.
        std::vector<LineChunk> added;
        for (int left = count - (kLinesPerChunk - c.count); left > 0; left -= kLinesPerChunk) {
            auto* block = static_cast<EDITLINEINFO*>(std::calloc(1, kLineChunkBytes));
            if (!block) {
                for (LineChunk& a : added)
                    std::free(a.records);
                return false;
            }
            added.push_back({block, 0, std::min(left, kLinesPerChunk)});
        }
        // The free room of a chunk can still hold bytes of records erased earlier, so it is
        // cleared before it counts as new records.
        std::memset(c.records + c.count, 0, kSize * static_cast<std::size_t>(kLinesPerChunk - c.count));
        c.count = kLinesPerChunk;
        m_LineChunks.insert(m_LineChunks.begin() + static_cast<std::ptrdiff_t>(k) + 1, added.begin(),
                            added.end());
    } else {
        // The chunk's records with the new ones among them, spread evenly over
        // as many chunks as they need.
        const int total = c.count + count;
        // Rounds up. A full chunk of 1024 that receives one record has a total of 1025 and needs 2
        // chunks, which get 513 and 512 records.
        const int n = (total + kLinesPerChunk - 1) / kLinesPerChunk;
        std::vector<LineChunk> added;
        for (int i = 1; i < n; ++i) {
            auto* block = static_cast<EDITLINEINFO*>(std::calloc(1, kLineChunkBytes));
            if (!block) {
                for (LineChunk& a : added)
                    std::free(a.records);
                return false;
            }
            added.push_back({block, 0, 0});
        }
        // The first chunk of the result reuses the block of `c`, so its records are copied out
        // before they are overwritten.
        const std::vector<EDITLINEINFO> old(c.records, c.records + c.count);
        added.insert(added.begin(), c);
        // The new sequence: old[0, off), count zero records, old[off, end).
        int from = 0;
        // `from` counts through the new sequence and each run stops at the end of a section or of
        // a chunk. With off 10 and count 1, the first chunk of 513 takes 10 old records, 1 zero
        // record and old[10, 512); the second starts at from 513, which is old[512].
        for (int i = 0; i < n; ++i) {
            LineChunk& d = added[static_cast<std::size_t>(i)];
            d.count = total / n + (i < total % n ? 1 : 0);
            for (int j = 0; j < d.count;) {
                int run;
                if (from < off) {
                    run = std::min(d.count - j, off - from);
                    std::memcpy(d.records + j, old.data() + from, kSize * static_cast<std::size_t>(run));
                } else if (from < off + count) {
                    run = std::min(d.count - j, off + count - from);
                    std::memset(d.records + j, 0, kSize * static_cast<std::size_t>(run));
                } else {
                    run = d.count - j;
                    std::memcpy(d.records + j, old.data() + (from - count),
                                kSize * static_cast<std::size_t>(run));
                }
                j += run;
                from += run;
            }
        }
        m_LineChunks[k] = added.front();
        m_LineChunks.insert(m_LineChunks.begin() + static_cast<std::ptrdiff_t>(k) + 1, added.begin() + 1,
                            added.end());
    }
    m_nRecords += count;
    RenumberChunks(k);
    return true;
}

void CEditBufferBase::EraseRecords(int at, int count) {
    constexpr std::size_t kSize = sizeof(EDITLINEINFO);
    count = std::min(count, m_nRecords - at);
    if (at < 0 || count <= 0) return;
    const std::size_t changed = ChunkOf(at);
    std::size_t k = changed;
    int off = at - m_LineChunks[k].first;
    // The range may span several chunks; `off` matters only in the first and is 0 afterwards. The
    // `first` values are out of date during the loop, so it works from the counts alone.
    for (int left = count; left > 0 && k < m_LineChunks.size(); off = 0) {
        LineChunk& c = m_LineChunks[k];
        const int n = std::min(left, c.count - off);
        std::memmove(c.records + off, c.records + off + n,
                     kSize * static_cast<std::size_t>(c.count - off - n));
        c.count -= n;
        left -= n;
        // Erasing the directory entry brings the next chunk to index k, so k advances only when
        // the chunk stays.
        if (c.count == 0) {
            std::free(c.records);
            m_LineChunks.erase(m_LineChunks.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
    m_nRecords -= count;
    // A chunk left small joins a neighbour; halves of a split stay apart, so
    // that typing back and forth never splits and joins the same chunk.
    const std::size_t low = changed > 0 ? changed - 1 : 0;
    // Looks at the chunk before the change and at the changed one, each with its right neighbour,
    // and joins at most one pair. Chunks of 300 and 200 records join; 513 and 512, fresh from a
    // split, do not.
    for (std::size_t i = low; i <= changed && i + 1 < m_LineChunks.size(); ++i) {
        LineChunk& a = m_LineChunks[i];
        const LineChunk& b = m_LineChunks[i + 1];
        if (a.count + b.count > kLinesPerChunk / 2) continue;
        std::memcpy(a.records + a.count, b.records, kSize * static_cast<std::size_t>(b.count));
        a.count += b.count;
        std::free(b.records);
        m_LineChunks.erase(m_LineChunks.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        break;
    }
    if (!m_LineChunks.empty()) RenumberChunks(std::min(low, m_LineChunks.size() - 1));
    m_nChunkHint = 0;
}

// When the text lies within one chunk, `out` points straight into the heap and `scratch` is
// untouched. Otherwise `out` points into `scratch`, so the caller must keep that string alive and
// unchanged as long as it uses the view.
bool CEditBufferBase::ReadHeapText(std::uint32_t offset, std::string_view* out, std::string* scratch) const {
    std::uint32_t chunkIndex = offset / kHeapChunkSize, pos = offset % kHeapChunkSize;
    auto* chunk = static_cast<const char*>(m_pHeapChunks->GetAt(static_cast<int>(chunkIndex)));
    if (!chunk) return false;
    // Counts the NUL as well, so 2048 bytes of text are still accepted. From offset 32760 the
    // first search covers 8 bytes, and the remaining 2041 are looked for in the next chunk.
    std::size_t allowance = kMaxLineLength + 1;
    std::size_t room = std::min<std::size_t>(kHeapChunkSize - pos, allowance);
    const void* nul = std::memchr(chunk + pos, 0, room);
    if (nul) {
        *out = std::string_view(chunk + pos, static_cast<const char*>(nul) - (chunk + pos));
        return true;
    }
    // The text runs on into the next chunk.
    scratch->assign(chunk + pos, room);
    allowance -= room;
    while (allowance > 0) {
        chunk = static_cast<const char*>(m_pHeapChunks->GetAt(static_cast<int>(++chunkIndex)));
        if (!chunk) return false;
        room = std::min<std::size_t>(kHeapChunkSize, allowance);
        nul = std::memchr(chunk, 0, room);
        if (nul) {
            scratch->append(chunk, static_cast<const char*>(nul) - chunk);
            *out = *scratch;
            return true;
        }
        scratch->append(chunk, room);
        allowance -= room;
    }
    return false;
}

bool CEditBufferBase::StoredLineText(int line, std::string_view* out, std::string* scratch) const {
    const EDITLINEINFO* info = LineRecord(line, false);
    if (!info) return false;
    return ReadHeapText(info->nTextOffset, out, scratch);
}

bool CEditBufferBase::LineText(int line, std::string_view* out, std::string* scratch) const {
    if (line < 0) return false;
    // The cached line's text can differ from the heap while it is being edited, so the cache wins.
    // The view points into m_szCacheLine and does not outlive a change to it.
    if (line == m_nCacheLine) {
        *out = m_szCacheLine;
        return true;
    }
    return StoredLineText(line, out, scratch);
}

bool CEditBufferBase::GetLineText(int line, char* buffer) const {
    std::string scratch;
    std::string_view text;
    if (!LineText(line, &text, &scratch)) return false;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    // For a text of 5 bytes the NUL is at index 5 and blanks fill indexes 6 to 2048, which is why
    // the buffer needs 2049 bytes.
    if (text.size() < static_cast<std::size_t>(kMaxLineLength))
        std::memset(buffer + text.size() + 1, ' ', kMaxLineLength - text.size());
    return true;
}

bool CEditBufferBase::GetLineText(int line, std::string& out) const {
    std::string scratch;
    std::string_view text;
    if (!LineText(line, &text, &scratch)) return false;
    out.assign(text);
    return true;
}

std::int64_t CEditBufferBase::GetLineOffset(int line) const {
    const EDITLINEINFO* info = LineRecord(line, false);
    return info ? static_cast<std::int64_t>(info->nTextOffset) : -1;
}

bool CEditBufferBase::EnsureLineChunks(int line) {
    if (line < 0 || line >= kMaxLines) return false;
    return line < m_nRecords || InsertRecords(m_nRecords, line + 1 - m_nRecords);
}

bool CEditBufferBase::EnsureHeapChunks(std::uint64_t offset) {
    if (offset >= kHeapCapacity) return false;
    // The chunk that contains `offset` must exist, hence `<=`: with one chunk, offset 32768 is the
    // first byte of the second and makes it grow.
    while (static_cast<std::uint64_t>(m_pHeapChunks->GetCount()) * kHeapChunkSize <= offset) {
        void* block = std::calloc(1, kHeapChunkSize);
        if (!block) return false;
        if (!m_pHeapChunks->Push(block)) {
            std::free(block);
            return false;
        }
    }
    return true;
}

void CEditBufferBase::TrimLineChunks() {
    // Keeps one record even when m_nLastLine is -1.
    const int needed = std::max(m_nLastLine, 0) + 1;
    if (m_nRecords > needed) EraseRecords(needed, m_nRecords - needed);
}

void CEditBufferBase::TrimHeapChunks() {
    // Keeps the chunk in which the next text will start, even if nothing is in it yet: with
    // exactly 32768 bytes used, two chunks stay.
    int needed = static_cast<int>(m_nHeapUsed / kHeapChunkSize) + 1;
    if (m_pHeapChunks->GetCount() > needed) m_pHeapChunks->FreeTop(m_pHeapChunks->GetCount() - needed);
}

bool CEditBufferBase::ReserveHeap(std::uint64_t bytes) {
    std::uint64_t end = std::uint64_t(m_nHeapUsed) + bytes;
    return end <= kHeapCapacity && EnsureHeapChunks(end == 0 ? 0 : end - 1);
}

bool CEditBufferBase::AppendToHeap(std::string_view text) {
    // Computed in 64 bits and checked before anything is written, so a failed append leaves the
    // heap contents and m_nHeapUsed alone, and the copy loop finds every chunk it needs.
    std::uint64_t end = std::uint64_t(m_nHeapUsed) + text.size(); // offset of the NUL
    if (!EnsureHeapChunks(end)) return false;
    std::size_t done = 0;
    std::uint32_t at = m_nHeapUsed;
    while (done < text.size()) {
        char* chunk = static_cast<char*>(m_pHeapChunks->GetAt(static_cast<int>(at / kHeapChunkSize)));
        std::uint32_t pos = at % kHeapChunkSize;
        // A text may cross chunks. With 32766 bytes used, 5 bytes of text go 2 into the first
        // chunk and 3 into the second, the NUL lands at 32771 and m_nHeapUsed becomes 32772.
        std::size_t n = std::min<std::size_t>(kHeapChunkSize - pos, text.size() - done);
        std::memcpy(chunk + pos, text.data() + done, n);
        done += n;
        at += static_cast<std::uint32_t>(n);
    }
    static_cast<char*>(m_pHeapChunks->GetAt(static_cast<int>(at / kHeapChunkSize)))[at % kHeapChunkSize] =
        '\0';
    m_nHeapUsed = at + 1;
    return true;
}

bool CEditBufferBase::StoreLine(std::string_view text, int line) {
    EDITLINEINFO* info = LineRecord(line, false);
    if (!info) return false;
    // Taken before the append, which moves m_nHeapUsed past the text. The record is changed only
    // once the text is in the heap.
    std::uint32_t offset = m_nHeapUsed;
    if (!AppendToHeap(text)) return false;
    info->nTextOffset = offset;
    AnalyseLine(text, info);
    return true;
}

int CEditBufferBase::StoreLineText(std::string_view text, int line, int tailLength, bool record) {
    const int length = static_cast<int>(text.size());
    tailLength = std::clamp(tailLength, 0, length);
    if (tailLength > kMaxLineLength) tailLength = 0; // too long to stay together anyway
    auto store = [&](std::string_view piece, int at) {
        // m_nHeapUsed is the offset the piece is about to get, so the report has to come before
        // StoreLine.
        if (record) RecordLineState(at, m_nHeapUsed, true, 0);
        return StoreLine(piece, at);
    };
    if (length <= kMaxLineLength) return store(text, line) ? line : -1;

    SendStatusText(44002);
    // Leaves the tail out of the first piece if it can: 2100 bytes with a tail of 100 are cut at
    // 2000, not 2048, and the tail goes whole to the next line.
    int pos = CutPiece(text, 0, std::min(length - tailLength, kMaxLineLength));
    if (!store(text.substr(0, pos), line)) return -1;
    // With the option at 0 only the first piece is kept and the rest of the text is dropped, yet
    // the call counts as a success.
    if (GetEditorOption(EditorOption::LineTooLong) == 0) return line;

    int last = line;
    auto openAfter = [&]() {
        if (!EnsureLineChunks(m_nLastLine + 1)) return false;
        MoveLineRecords(last + 1, 1, true);
        ++m_nLastLine;
        ++last;
        return true;
    };
    // Runs until the rest fits in one line. For 5000 bytes with a tail of 1000 the pieces are
    // 2048, 1952 and 1000.
    while (length - pos > kMaxLineLength) {
        int remaining = length - pos;
        int want = std::min(remaining - tailLength, kMaxLineLength);
        if (want <= 0) want = kMaxLineLength; // a tail too long to keep whole
        int n = CutPiece(text, pos, want);
        // A piece of 0 bytes would keep the loop from ending, so at least one whole character is
        // taken.
        if (n <= 0) n = CharLengthAt(text, static_cast<std::size_t>(pos));
        if (!openAfter() || !store(text.substr(pos, n), last)) return -1;
        pos += n;
    }
    if (pos < length) {
        if (!openAfter() || !store(text.substr(pos), last)) return -1;
    }
    return last;
}

bool CEditBufferBase::AppendLine(std::string_view text) {
    if (!EnsureLineChunks(m_nLastLine + 1)) return false;
    ++m_nLastLine;
    NoteShownChange();
    // The record may be a spare one that still holds an earlier line's marks and state.
    if (EDITLINEINFO* info = LineRecord(m_nLastLine, false)) std::memset(info, 0, sizeof *info);
    return StoreLineText(text, m_nLastLine, 0, false) >= 0;
}

// Opening puts `count` empty records at `from`; closing removes the `count` lines that end just
// before `from`. The caller adjusts m_nLastLine itself, after the call when opening, and the spare
// count below relies on that.
bool CEditBufferBase::MoveLineRecords(int from, int count, bool open) {
    if (count < 1) return true;
    NoteShownChange();
    // Waiting lines move with their records; those of removed lines go.
    std::size_t kept = 0;
    for (int line : m_StaleLines) {
        if (!open && line >= from - count && line < from) continue;
        m_StaleLines[kept++] = line >= from ? line + (open ? count : -count) : line;
    }
    m_StaleLines.resize(kept);
    m_nFirstStale = m_StaleLines.empty() ? INT_MAX : m_StaleLines.front();
    if (open) {
        // Room for the new records comes out of the spare ones after the last line.
        if (!InsertRecords(from, count)) return false;
        const int spare = m_nRecords - (m_nLastLine + 1 + count);
        if (spare > 0) EraseRecords(m_nRecords - std::min(spare, count), std::min(spare, count));
        return true;
    }
    if (from - count < 0) return false;
    EraseRecords(from - count, count);
    return true;
}

bool CEditBufferBase::ClearMarks(int kind) {
    std::uint16_t mask;
    switch (kind) {
    case 0:
        mask = HasCode | HasBreakpoint | HasBookmark;
        break;
    case 1:
        mask = HasCode | HasBreakpoint;
        break;
    case 2:
        mask = HasBookmark;
        break;
    case 3:
        mask = HasCode;
        break;
    default:
        return true;
    }
    for (int i = 0; i <= m_nLastLine; ++i) {
        // The mark word does not depend on the structure analysis, so the plain record is enough
        // and waiting lines stay waiting.
        EDITLINEINFO* info = LineRecord(i);
        if (!info) return false;
        info->wMarkState &= static_cast<std::uint16_t>(~mask);
    }
    return true;
}

bool CEditBufferBase::GetText(CMemDump& dump, int startLine, int startCol, int endLine, int endCol,
                              bool columnMode) {
    std::string scratch;
    std::string_view text;
    if (!columnMode) {
        if (endLine < startLine) {
            SwapInts(startLine, endLine);
            SwapInts(startCol, endCol);
        }
        m_nMaxPieceLen = 0;
        // The bytes [from, to) of a line, to = -1 meaning its end; blanks
        // stand in for the part past the end.
        auto piece = [&](std::string_view line, int from, int to) {
            std::string out;
            int len = static_cast<int>(line.size());
            if (to < 0) to = len;
            if (from < 0) from = 0;
            if (from >= len) return out;
            out.assign(line.substr(from, std::min(to, len) - from));
            if (to > len) out.append(to - len, ' ');
            return out;
        };
        if (startLine == endLine) {
            if (!LineText(startLine, &text, &scratch)) return false;
            int a = startCol, b = endCol;
            // The end of line is resolved before ordering; a raw -1 would otherwise be sorted to
            // the front as the start column.
            if (b < 0) b = static_cast<int>(text.size());
            OrderInts(a, b);
            std::string p = piece(text, a, b);
            m_nMaxPieceLen = static_cast<int>(p.size());
            return dump.Append(p);
        }
        for (int line = startLine; line <= endLine; ++line) {
            if (!LineText(line, &text, &scratch)) return false;
            std::string p = line == startLine ? piece(text, startCol, -1)
                            : line == endLine ? piece(text, 0, endCol)
                                              : std::string(text);
            // Measured before the line break is added, so the maximum covers text bytes only.
            m_nMaxPieceLen = std::max(m_nMaxPieceLen, static_cast<int>(p.size()));
            if (line != endLine) p += "\r\n";
            if (!dump.Append(p)) return false;
        }
        return true;
    }
    // Columns and lines are ordered separately, because a rectangle may be given by any two
    // opposite corners.
    OrderInts(startCol, endCol);
    if (endLine < startLine) SwapInts(startLine, endLine);
    for (int line = startLine; line <= endLine; ++line) {
        if (!LineText(line, &text, &scratch)) return false;
        std::string expanded = ExpandTabs(text, m_nTabSize);
        int len = static_cast<int>(expanded.size());
        int a = startCol, b = endCol;
        // An edge inside a two-byte character moves right. For a character in columns 4 and 5, a
        // start at 5 leaves it out and an end at 5 takes it whole.
        if (a > 0 && a < len && !IsCharBoundary(expanded, a)) ++a;
        if (b > 0 && b < len && !IsCharBoundary(expanded, b)) ++b;
        std::string p;
        if (len < startCol)
            p.assign(static_cast<std::size_t>(endCol - startCol), ' ');
        else
            p = expanded.substr(a, std::min(b, len) - a);
        if (line != endLine) p += "\r\n";
        if (!dump.Append(p)) return false;
    }
    return true;
}

void CEditBufferBase::ResetStore() {
    NoteShownChange();
    ClearStaleLines();
    m_bFolded = false;
    m_nLastLine = -1;
    m_nCacheLine = -1;
    m_nHeapUsed = 0;
    ResetCarriedState();
}
