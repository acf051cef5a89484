// Reading source files into the store and writing them back.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/engine/EditBuffer.h"
#include "editor/engine/EditorLink.h"
#include "editor/engine/LineState.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FileSystem.h"

using namespace kiv::editor;

namespace {
constexpr char kEndMark = 0x1A;

bool IsTrimmedSpace(unsigned char c) {
    return c == ' ' || c == '\t' || (c >= 0x0A && c <= 0x0D) || c == 0x0B;
}

void TrimRight(std::string& s) {
    while (!s.empty() && IsTrimmedSpace(static_cast<unsigned char>(s.back())))
        s.pop_back();
}

// Cuts a physical line into pieces that fit a line record, never inside a
// two-byte character.
template <class F> bool ForEachPiece(std::string_view line, bool wrap, F store) {
    const int max = CEditBufferBase::kMaxLineLength;
    if (static_cast<int>(line.size()) <= max) return store(line);
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::string_view rest = line.substr(pos);
        int n = static_cast<int>(std::min<std::size_t>(rest.size(), max));
        if (n < static_cast<int>(rest.size()) && !IsCharBoundary(rest, n)) --n;
        if (!store(rest.substr(0, n))) return false;
        if (!wrap) return true;
        pos += n;
    }
    return true;
}
} // namespace

void CEditBuffer::FreeFileData() {
    std::free(m_pFileData);
    m_pFileData = nullptr;
    m_nFileSize = 0;
    m_pFileRead = nullptr;
    std::string().swap(m_szReadLine);
}

int CEditBuffer::ReadWholeFile(const std::string& path) {
    FreeFileData();
    // Never a named pipe or a device (a pipe would wait for a writer), and
    // never a file too large for the store: refused before it is read.
    int fd = kiv::OpenFileToRead(path, nullptr, kMaxFileSize);
    if (fd < 0) return errno == EFBIG ? 3 : 1;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return 1;
    }
    std::size_t size = static_cast<std::size_t>(st.st_size);
    char* data = static_cast<char*>(std::malloc(size + 1));
    if (!data) {
        ::close(fd);
        return 2;
    }
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != size) {
        std::free(data);
        return 2;
    }
    // An end mark as the file's last byte is the old end-of-text convention.
    if (size > 0 && data[size - 1] == kEndMark) --size;
    data[size] = kEndMark;
    m_pFileData = data;
    m_nFileSize = size;
    m_pFileRead = data;
    return 0;
}

bool CEditBuffer::ReadNextLine() {
    if (!m_pFileData) return false;
    const char* end = m_pFileData + m_nFileSize;
    if (m_pFileRead >= end) return false;
    const char* p = m_pFileRead;
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    m_szReadLine.assign(m_pFileRead, p);
    if (p < end) {
        // CR LF, LF, or a lone CR: one line break each.
        if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
        ++p;
    }
    m_pFileRead = p;
    return true;
}

bool CEditBuffer::LoadFileLines(const std::string& path) {
    ++m_nEditCount;
    m_nLoadError = 0;
    if (const int read = ReadWholeFile(path); read != 0) {
        m_nLoadError = read == 3 ? 44003 : 1;
        return false;
    }
    const bool wrap = GetEditorOption(EditorOption::LineTooLong) != 0;
    const bool trim = GetEditorOption(EditorOption::AutoRTrim) != 0;
    const std::string_view data(m_pFileData, m_nFileSize);
    m_bHasNulBytes = data.find('\0') != std::string_view::npos;

    // Make sure the whole file fits before the store is touched.
    std::uint64_t bytes = 0, lines = 0;
    while (ReadNextLine()) {
        std::uint64_t len = m_szReadLine.size();
        std::uint64_t pieces = (wrap && len > static_cast<std::uint64_t>(kMaxLineLength))
                                   ? (len + kMaxLineLength - 2) / (kMaxLineLength - 1)
                                   : 1;
        lines += pieces;
        bytes += len + pieces;
    }
    lines += 1;
    bytes += 1;
    if (lines > static_cast<std::uint64_t>(kMaxLines) || bytes > kHeapCapacity) {
        m_nLoadError = 44003;
        FreeFileData();
        return false;
    }

    m_pFileRead = m_pFileData;
    m_pHeapChunks->FreeTop(-1);
    FreeLineChunks();
    ResetUndoHistory();
    ResetStore();
    m_CutLines.clear();
    bool ok = true;
    for (int fileLine = 1; ok && ReadNextLine(); ++fileLine) {
        std::string& line = m_szReadLine;
        for (char& c : line)
            if (c == '\0') c = ' '; // shown as blanks; the document opens such a file read-only
        if (trim) TrimRight(line);
        if (!wrap && line.size() > static_cast<std::size_t>(kMaxLineLength))
            m_CutLines.push_back({fileLine, line.size()});
        ok = ForEachPiece(line, wrap, [this](std::string_view piece) { return AppendLine(piece); });
    }
    if (ok && m_nFileSize > 0) {
        char lastByte = m_pFileData[m_nFileSize - 1];
        if (lastByte == '\n' || lastByte == '\r') ok = AppendLine("");
    }
    if (m_nLastLine < 0) ok = AppendLine("") && ok;
    // The lines are in the store now: the file's bytes are not needed again.
    FreeFileData();
    return ok;
}

void CEditBuffer::ReloadFile(const std::string& path) {
    ++m_nEditCount;
    LoadFileLines(path);
    TrimLineChunks();
    TrimHeapChunks();
    ResetUndoHistory();
}

bool CEditBuffer::WriteAllLines(std::string& out) const {
    const bool trim = GetEditorOption(EditorOption::AutoRTrim) != 0;
    const int conversion = GetEditorOption(EditorOption::TabCharacterDone);
    const int tab = std::max(m_nTabSize, 1);
    std::string scratch, line;
    std::string_view text;
    for (int i = 0; i <= m_nLastLine; ++i) {
        if (!LineText(i, &text, &scratch)) return false;
        line.assign(text);
        if (trim) TrimRight(line);
        if (conversion == 1)
            line = ExpandTabs(line, tab);
        else if (conversion == 2)
            line = CompressBlanks(line, tab);
        out += line;
        if (i != m_nLastLine) out += "\r\n";
    }
    return true;
}

bool CEditBuffer::RebuildFromFile(const std::string& path) {
    std::FILE* f = kiv::SysFopen(path, "rb");
    if (!f) return false;
    std::string data;
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        data.append(block, n);
    std::fclose(f);
    // Split at LF, dropping a CR before it, as the archive's line reader does.
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t lf = data.find('\n', pos);
        std::size_t end = lf == std::string::npos ? data.size() : lf;
        std::size_t cut = (end > pos && data[end - 1] == '\r' && lf != std::string::npos) ? end - 1 : end;
        pieces.emplace_back(data.data() + pos, cut - pos);
        pos = lf == std::string::npos ? data.size() : lf + 1;
    }
    for (const auto& p : pieces)
        if (p.size() > static_cast<std::size_t>(kMaxLineLength) || p.find('\0') != std::string_view::npos) {
            // A saved line no longer fits one record (tabs were expanded):
            // read the file as a whole instead, which wraps it.
            ReloadFile(path);
            return true;
        }
    m_pHeapChunks->FreeTop(-1);
    m_nHeapUsed = 0;
    for (int i = 0; i <= m_nLastLine; ++i) {
        EDITLINEINFO* info = LineRecord(i);
        if (!info) break;
        std::string_view text = static_cast<std::size_t>(i) < pieces.size() ? pieces[i] : std::string_view();
        std::uint32_t offset = m_nHeapUsed;
        if (!AppendToHeap(text)) return false;
        info->nTextOffset = offset;
    }
    TrimHeapChunks();
    ResetUndoHistory();
    m_nCacheLine = -1;
    return true;
}
