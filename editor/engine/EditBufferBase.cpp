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
    std::string_view rest = text.substr(static_cast<std::size_t>(start));
    if (want >= static_cast<int>(rest.size())) return static_cast<int>(rest.size());
    if (want > 0 && !IsCharBoundary(rest, want)) --want;
    return want;
}
} // namespace

CEditBufferBase::CEditBufferBase()
    : m_pLineChunks(new CPtrStack(kLineChunkCapacity)), m_pHeapChunks(new CPtrStack(kHeapChunkCapacity)) {
    // The find and replace histories are the user's: a new document keeps them.
    FetchParameterBlock();
    EnsureLineChunks(0);
    EnsureHeapChunks(0);
    // An empty document is one empty line.
    m_nLastLine = -1;
    AppendLine("");
}

CEditBufferBase::~CEditBufferBase() {
    FreeAllChunks();
    delete m_pLineChunks;
    delete m_pHeapChunks;
    std::free(m_pFileData);
}

void CEditBufferBase::FreeAllChunks() {
    m_pLineChunks->FreeTop(-1);
    m_pHeapChunks->FreeTop(-1);
}

bool CEditBufferBase::RecordLineState(int, std::uint32_t, bool, int) {
    return true;
}
void CEditBufferBase::OnCarriedStateLoaded(int) {}

EDITLINEINFO* CEditBufferBase::GetLineInfo(int line, bool bounded) const {
    if (line < 0 || (bounded && line > m_nLastLine)) return nullptr;
    auto* chunk = static_cast<EDITLINEINFO*>(m_pLineChunks->GetAt(line / kLinesPerChunk));
    return chunk ? chunk + line % kLinesPerChunk : nullptr;
}

int CEditBufferBase::CountShownLines(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, m_nLastLine + 1);
    int shown = 0;
    while (from < to) {
        const int index = from / kLinesPerChunk, first = from % kLinesPerChunk;
        const int count = std::min(kLinesPerChunk - first, to - from);
        const auto* chunk = static_cast<const EDITLINEINFO*>(m_pLineChunks->GetAt(index));
        if (!chunk) break;
        for (int i = first; i < first + count; ++i) {
            const std::uint16_t w = chunk[i].wStructState;
            shown += !(w & IsHidden) || (w & IsTempShown);
        }
        from += count;
    }
    return shown;
}

bool CEditBufferBase::ReadHeapText(std::uint32_t offset, std::string_view* out, std::string* scratch) const {
    std::uint32_t chunkIndex = offset / kHeapChunkSize, pos = offset % kHeapChunkSize;
    auto* chunk = static_cast<const char*>(m_pHeapChunks->GetAt(static_cast<int>(chunkIndex)));
    if (!chunk) return false;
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
    const EDITLINEINFO* info = GetLineInfo(line, false);
    if (!info) return false;
    return ReadHeapText(info->nTextOffset, out, scratch);
}

bool CEditBufferBase::LineText(int line, std::string_view* out, std::string* scratch) const {
    if (line < 0) return false;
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
    const EDITLINEINFO* info = GetLineInfo(line, false);
    return info ? static_cast<std::int64_t>(info->nTextOffset) : -1;
}

bool CEditBufferBase::EnsureLineChunks(int line) {
    if (line < 0 || line >= kMaxLines) return false;
    while (m_pLineChunks->GetCount() * kLinesPerChunk <= line) {
        void* block = std::calloc(1, kLineChunkBytes);
        if (!block) return false;
        if (!m_pLineChunks->Push(block)) {
            std::free(block);
            return false;
        }
    }
    return true;
}

bool CEditBufferBase::EnsureHeapChunks(std::uint64_t offset) {
    if (offset >= kHeapCapacity) return false;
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
    int needed = std::max(m_nLastLine, 0) / kLinesPerChunk + 1;
    if (m_pLineChunks->GetCount() > needed) m_pLineChunks->FreeTop(m_pLineChunks->GetCount() - needed);
}

void CEditBufferBase::TrimHeapChunks() {
    int needed = static_cast<int>(m_nHeapUsed / kHeapChunkSize) + 1;
    if (m_pHeapChunks->GetCount() > needed) m_pHeapChunks->FreeTop(m_pHeapChunks->GetCount() - needed);
}

bool CEditBufferBase::ReserveHeap(std::uint64_t bytes) {
    std::uint64_t end = std::uint64_t(m_nHeapUsed) + bytes;
    return end <= kHeapCapacity && EnsureHeapChunks(end == 0 ? 0 : end - 1);
}

bool CEditBufferBase::AppendToHeap(std::string_view text) {
    std::uint64_t end = std::uint64_t(m_nHeapUsed) + text.size(); // offset of the NUL
    if (!EnsureHeapChunks(end)) return false;
    std::size_t done = 0;
    std::uint32_t at = m_nHeapUsed;
    while (done < text.size()) {
        char* chunk = static_cast<char*>(m_pHeapChunks->GetAt(static_cast<int>(at / kHeapChunkSize)));
        std::uint32_t pos = at % kHeapChunkSize;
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
    EDITLINEINFO* info = GetLineInfo(line, false);
    if (!info) return false;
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
        if (record) RecordLineState(at, m_nHeapUsed, true, 0);
        return StoreLine(piece, at);
    };
    if (length <= kMaxLineLength) return store(text, line) ? line : -1;

    SendStatusText(44002);
    int pos = CutPiece(text, 0, std::min(length - tailLength, kMaxLineLength));
    if (!store(text.substr(0, pos), line)) return -1;
    if (GetEditorOption(EditorOption::LineTooLong) == 0) return line;

    int last = line;
    auto openAfter = [&]() {
        if (!EnsureLineChunks(m_nLastLine + 1)) return false;
        MoveLineRecords(last + 1, 1, true);
        ++m_nLastLine;
        ++last;
        return true;
    };
    while (length - pos > kMaxLineLength) {
        int remaining = length - pos;
        int want = std::min(remaining - tailLength, kMaxLineLength);
        if (want <= 0) want = kMaxLineLength; // a tail too long to keep whole
        int n = CutPiece(text, pos, want);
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
    if (EDITLINEINFO* info = GetLineInfo(m_nLastLine, false)) std::memset(info, 0, sizeof *info);
    return StoreLineText(text, m_nLastLine, 0, false) >= 0;
}

bool CEditBufferBase::MoveLineRecords(int from, int count, bool open) {
    if (count < 1) return true;
    NoteShownChange();
    const int last = m_nLastLine;
    auto chunkStart = [](int i) { return i / kLinesPerChunk * kLinesPerChunk; };
    if (open) {
        // Move [from, last] up by count, highest run first.
        int hi = last;
        while (hi >= from) {
            int lo = std::max({from, chunkStart(hi), chunkStart(hi + count) - count});
            EDITLINEINFO* src = GetLineInfo(lo, false);
            EDITLINEINFO* dst = GetLineInfo(lo + count, false);
            if (!src || !dst) return false;
            std::memmove(dst, src, sizeof(EDITLINEINFO) * static_cast<std::size_t>(hi - lo + 1));
            hi = lo - 1;
        }
        // Zero the opened records.
        for (int i = from; i < from + count;) {
            int end = std::min(from + count, chunkStart(i) + kLinesPerChunk);
            if (EDITLINEINFO* r = GetLineInfo(i, false))
                std::memset(r, 0, sizeof(EDITLINEINFO) * static_cast<std::size_t>(end - i));
            i = end;
        }
    } else {
        if (from - count < 0) return false;
        // Move [from, last] down by count, lowest run first.
        int lo = from;
        while (lo <= last) {
            int hi = std::min({last, chunkStart(lo) + kLinesPerChunk - 1,
                               chunkStart(lo - count) + kLinesPerChunk - 1 + count});
            EDITLINEINFO* src = GetLineInfo(lo, false);
            EDITLINEINFO* dst = GetLineInfo(lo - count, false);
            if (!src || !dst) return false;
            std::memmove(dst, src, sizeof(EDITLINEINFO) * static_cast<std::size_t>(hi - lo + 1));
            lo = hi + 1;
        }
    }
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
        EDITLINEINFO* info = GetLineInfo(i);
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
            m_nMaxPieceLen = std::max(m_nMaxPieceLen, static_cast<int>(p.size()));
            if (line != endLine) p += "\r\n";
            if (!dump.Append(p)) return false;
        }
        return true;
    }
    OrderInts(startCol, endCol);
    if (endLine < startLine) SwapInts(startLine, endLine);
    for (int line = startLine; line <= endLine; ++line) {
        if (!LineText(line, &text, &scratch)) return false;
        std::string expanded = ExpandTabs(text, m_nTabSize);
        int len = static_cast<int>(expanded.size());
        int a = startCol, b = endCol;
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
    m_nLastLine = -1;
    m_nCacheLine = -1;
    m_nHeapUsed = 0;
    ResetCarriedState();
}
