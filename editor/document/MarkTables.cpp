// The document's side of the bookmark, breakpoint and function lists.
#include <cstring>
#include <vector>

#include "editor/document/KivEditorDoc.h"
#include "editor/engine/LineState.h"
#include "platform/core/Paths.h"
#include "shared/ProjectCustomFileIni.h"
#include "shared/ValueConverters.h"

using namespace kiv::editor;

// Gives the line as the lists show and store it: each tab becomes four spaces whatever its column,
// and the result is held to 2048 bytes. When the line cannot be read, the function returns false
// and leaves out as it was, so a caller that reuses one string must test the result first.
bool CKivEditorDoc::MarkText(int line, std::string& out) const {
    std::string text;
    if (!m_EditBuffer.GetLineText(line, text)) return false;
    out.clear();
    for (char c : text) {
        if (c == '\t')
            out += "    ";
        else
            out += c;
    }
    if (out.size() > 2048) {
        // The limit counts bytes after the tabs are widened, and the cut may not split a
        // double-byte character. With 2047 single bytes followed by one such character the text
        // has 2049 bytes, a cut at 2048 would fall between the two halves, and it moves back to
        // 2047.
        std::size_t cut = 2048;
        if (!IsCharBoundary(out, static_cast<int>(cut))) --cut;
        out.resize(cut);
    }
    return true;
}

std::string CKivEditorDoc::BreakpointSection() const {
    return kiv::ToStoredPath(m_szRelativeFile);
}

namespace {
// Puts a stored list's marks on the lines it names. An item without a line
// goes alone; once an item names a line past the text, it and the rest go.
template <class Items, class LineInfo, class Mark>
void MarkStoredLines(Items* items, LineInfo lineInfo, Mark mark) {
    for (int i = 0; i < items->GetSize(); ++i) {
        auto* item = items->GetAt(i);
        if (!item) continue;
        if (item->nLine < 1) { // a damaged list: this item alone goes
            // The index steps back after the deletion because the next item has moved into this
            // place and would otherwise be skipped.
            items->DeleteAt(i--);
            continue;
        }
        EDITLINEINFO* info = lineInfo(item->nLine - 1);
        if (!info) {
            // Dropping the rest unseen relies on the list being in ascending line order. In a
            // three-line file a list of 2, 3, 9, 10 stops at 9 and keeps 2 and 3.
            while (items->GetSize() > i)
                items->DeleteAt(items->GetSize() - 1);
            break;
        }
        mark(*info, *item);
    }
}

// The index of the first item on the line or below it (the size when none).
template <class Items> int FirstItemFrom(const Items* list, int line) {
    int i = 0;
    for (; i < list->GetSize(); ++i)
        if (list->GetAt(i) && list->GetAt(i)->nLine >= line) break;
    return i;
}

// A new, empty list for the file, added to the project's lists.
template <class Items, class List> Items* AddItemsFor(List* list, const std::string& path) {
    if (!list) return nullptr;
    auto* items = new Items;
    items->m_strFileName = path;
    list->Add(items);
    return items;
}

// Brings a file's list in line with one line's mark (line counts from 0): an
// item for the line when it gained the mark, none when it lost it; fill adds
// what the kind of list keeps beyond line, place and text. False when the
// list already agreed or the line does not exist.
template <class Item, class Items, class Fill>
bool FollowLineMark(const CKivEditorDoc& doc, Items* items, int line, unsigned mark, Fill fill) {
    // The line's mark state leads and the list follows, so a caller changes the mark first and
    // calls this afterwards.
    const EDITLINEINFO* info = doc.GetLineInfo(line);
    if (!info) return false;
    const int p = FirstItemFrom(items, line + 1);
    Item* at = items->GetAt(p);
    const bool listed = at && at->nLine == line + 1;
    if (!(info->wMarkState & mark)) {
        if (!listed) return false;
        items->DeleteAt(p);
        return true;
    }
    if (listed) return false;
    std::string text;
    doc.GetLineText(line, text);
    auto* item = new Item;
    item->nLine = line + 1;
    item->nBank = info->nBank;
    item->nAddress = info->nAddress;
    item->bValid = (info->wMarkState & HasCode) ? 1 : 0;
    fill(*item, *info);
    item->SetText(text);
    items->InsertAt(p, item);
    return true;
}
} // namespace

// The text must be loaded already, since an item whose line is missing is deleted from the
// project's own list and not just passed over.
void CKivEditorDoc::LoadBookMark(const std::string& path) {
    CBookMarkItems* items = FindBookMarkItems(path);
    if (!items) return;
    MarkStoredLines(
        items, [this](int line) { return GetLineInfo(line); },
        [](EDITLINEINFO& info, CBookMarkItem&) { info.wMarkState |= HasBookmark; });
    SendToPane(GetBookMarkWnd(), 0, 0);
}

void CKivEditorDoc::LoadSourceBreakpoint(const std::string& path) {
    CBreakPointItems* items = FindBreakPointItems(path);
    if (!items) return;
    MarkStoredLines(
        items, [this](int line) { return GetLineInfo(line); },
        [](EDITLINEINFO& info, CBreakPointItem& item) {
            info.wMarkState |= HasBreakpoint;
            SetBreakpointKind(&info.wMarkState, item.nKind);
        });
    SendToPane(GetBreakPointWnd(), 0, 0);
}

void CKivEditorDoc::ProduceVarTable(const std::string& path, bool send) {
    m_bVarTableStale = false;
    m_EditBuffer.m_bFuncFlag = true;
    m_EditBuffer.ProduceVarTable(path);
    // The message carries bare addresses of the caller's path and of the engine's own table, so
    // both must stay in place until the receiver has read them.
    if (send)
        SendToPane(GetFuncListWnd(), reinterpret_cast<WPARAM>(path.c_str()),
                   reinterpret_cast<LPARAM>(&m_EditBuffer.GetLabelTable()));
}

CBookMarkItems* CKivEditorDoc::FindOrCreateBookMarks(const std::string& path) {
    if (CBookMarkItems* items = FindBookMarkItems(path)) return items;
    return AddItemsFor<CBookMarkItems>(GetProjectBookMarkList(), path);
}

CBreakPointItems* CKivEditorDoc::FindOrCreateBreakPoints(const std::string& path) {
    if (CBreakPointItems* items = FindBreakPointItems(path)) return items;
    return AddItemsFor<CBreakPointItems>(GetProjectBreakPointList(), path);
}

namespace {
// Handles one waiting message; false when the rebuild must stop.
bool RebuildStep(const CEditBuffer& engine) {
    // A pumped message can run other editor code, so what was looked up before this call may be
    // stale after it. The flag is read after the message, so that an edit handled just now is
    // noticed at once. Without a host only the flag counts.
    if (EditorHost* host = GetEditorHost()) host->PumpOneMessage();
    return engine.m_bFuncFlag;
}

// Fills the list find() gives (looked up again after each pumped message)
// with an item for each line up to maxLine holding mark, its text from
// markText; fill adds what the kind of list keeps beyond line, place and
// text. False when an edit began: the next timer rebuilds.
template <class Item, class Find, class MarkText, class Fill>
bool RebuildMarkList(const CKivEditorDoc& doc, const CEditBuffer& engine, int maxLine, unsigned mark,
                     Find find, MarkText markText, Fill fill) {
    std::string text;
    // Lines are visited from the top and items appended, so the list comes out ascending without a
    // search. maxLine is the value at the call; should the text shrink meanwhile, the missing line
    // state ends the loop.
    for (int line = 0; line <= maxLine; ++line) {
        if (!RebuildStep(engine)) return false;
        auto* items = find();
        const EDITLINEINFO* info = doc.GetLineInfo(line);
        if (!items || !info) break;
        if (!(info->wMarkState & mark) || !markText(line, text)) continue;
        auto* item = new Item;
        item->nLine = line + 1;
        fill(*item, *info);
        item->SetText(text);
        if (info->wMarkState & HasCode) {
            item->bValid = 1;
            item->nBank = info->nBank;
            item->nAddress = info->nAddress;
        }
        items->Add(item);
    }
    return true;
}
} // namespace

void CKivEditorDoc::ProduceBookMarkTable(const std::string& path) {
    // The flag goes up before the first message is pumped, or the first step could read a value
    // left from an earlier edit and stop at once.
    m_EditBuffer.m_bFuncFlag = true;
    CBookMarkItems* items = FindOrCreateBookMarks(path);
    if (!items) return;
    // The old items go first and the list is refilled from the line states. When an edit
    // interrupts the rebuild, the list stays partly filled and the pane is not told of it.
    items->ReleaseAllItems();
    if (!RebuildMarkList<CBookMarkItem>(
            *this, m_EditBuffer, m_nMaxLine, HasBookmark, [&] { return FindBookMarkItems(path); },
            [this](int line, std::string& text) { return MarkText(line, text); },
            [](CBookMarkItem&, const EDITLINEINFO&) {}))
        return;
    SendToPane(GetBookMarkWnd(), 0, 0);
}

void CKivEditorDoc::ProduceBreakPointTable(const std::string& path) {
    // Unlike bookmarks, breakpoints are rebuilt only for a file of the project; for other files a
    // list that exists is left as it is.
    if (!m_bInProject) return;
    m_EditBuffer.m_bFuncFlag = true;
    CBreakPointItems* items = FindOrCreateBreakPoints(path);
    if (!items) return;
    items->ReleaseAllItems();
    if (!RebuildMarkList<CBreakPointItem>(
            *this, m_EditBuffer, m_nMaxLine, HasBreakpoint, [&] { return FindBreakPointItems(path); },
            [this](int line, std::string& text) { return MarkText(line, text); },
            [](CBreakPointItem& item, const EDITLINEINFO& info) {
                item.nKind = GetBreakpointKind(info.wMarkState);
            }))
        return;
    SendToPane(GetBreakPointWnd(), 0, 0);
}

int CKivEditorDoc::GetBookMarkItem(const CBookMarkItems* list, int line) {
    return FirstItemFrom(list, line);
}

int CKivEditorDoc::GetBreakPointItem(const CBreakPointItems* list, int line) {
    return FirstItemFrom(list, line);
}

void CKivEditorDoc::ChangeBookMarkTableBySet(const std::string& path, int mode, int line) {
    CBookMarkItems* items = FindOrCreateBookMarks(path);
    if (!items) return;
    // Mode 0 follows one line whose mark has just been switched and tells the pane only if the
    // list changed. Other modes empty the list and take the mark off the lines it names, from the
    // last item up so that a deletion moves none still to be visited; line is not used for them.
    if (mode == 0) {
        if (!FollowLineMark<CBookMarkItem>(*this, items, line, HasBookmark,
                                           [](CBookMarkItem&, const EDITLINEINFO&) {}))
            return;
    } else {
        for (int i = items->GetSize() - 1; i >= 0; --i) {
            if (CBookMarkItem* item = items->GetAt(i))
                if (EDITLINEINFO* info = GetLineInfo(item->nLine - 1)) info->wMarkState &= ~HasBookmark;
            items->DeleteAt(i);
        }
    }
    SendToPane(GetBookMarkWnd(), 0, 0);
}

void CKivEditorDoc::ChangeBreakPointTableBySet(const std::string& path, int mode, int line) {
    CBreakPointItems* items = FindOrCreateBreakPoints(path);
    if (!items) return;
    if (mode == 0) {
        if (!FollowLineMark<CBreakPointItem>(*this, items, line, HasBreakpoint,
                                             [](CBreakPointItem& item, const EDITLINEINFO& info) {
                                                 item.nKind = GetBreakpointKind(info.wMarkState);
                                             }))
            return;
    } else if (mode == 2) {
        int p = GetBreakPointItem(items, line + 1);
        if (CBreakPointItem* at = items->GetAt(p))
            if (const EDITLINEINFO* info = GetLineInfo(line)) at->nKind = GetBreakpointKind(info->wMarkState);
    } else {
        for (int i = items->GetSize() - 1; i >= 0; --i) {
            CBreakPointItem* item = items->GetAt(i);
            EDITLINEINFO* info = item ? GetLineInfo(item->nLine - 1) : nullptr;
            // In this branch line is a switch and not a line: with 0 the driver is asked first
            // about a line with code, and a result of 0 keeps both the item and the mark. Other
            // values skip the driver. A line without code is cleared without asking.
            if (info && (info->wMarkState & HasCode) && line == 0) {
                if (SetBreakPoint(info->nBank, static_cast<int>(info->nAddress), 0) == 0) continue;
            }
            if (info) {
                info->wMarkState &= ~HasBreakpoint;
                SetBreakpointKind(&info->wMarkState, 0);
            }
            items->DeleteAt(i);
        }
    }
    SendToPane(GetBreakPointWnd(), 0, 0);
}

int CKivEditorDoc::SetBreakPoint(int bank, int address, int flag) {
    return CallDriverSetBreakPoint(bank, address, flag);
}

void CKivEditorDoc::SetBreakPointAll(bool test) {
    if (test)
        SetBreakPointAllAndTestValid(m_strPathName);
    else
        SetSourceBreakpoint(m_strPathName);
}

namespace {
std::string BreakpointValue(bool hasCode, int bank, std::uint32_t address, int kind,
                            const std::string& text) {
    // Order and notation are the file's format: a breakpoint with code in bank 0 at address 0x1A3
    // and of kind 1 becomes TRUE,0,0X1A3,0001B and then the quoted line text.
    return CProjectCustomFileIni::JoinValItems(
        {BooltoString(hasCode ? 1 : 0), LongtoString(bank, KIV_RADIX_DEC),
         LongtoString(static_cast<std::int32_t>(address), KIV_RADIX_HEX), LongtoString(kind, KIV_RADIX_BIN),
         RealStringtoString(text)},
        0);
}
std::string LineKey(int line) {
    return "LINE " + std::to_string(line);
}
} // namespace

// The document's section of the breakpoint file is rewritten in one update.
void CKivEditorDoc::WriteBreakpointSection(const std::string& bpf,
                                           const std::vector<std::pair<std::string, std::string>>& entries) {
    CProjectCustomFileIni ini;
    ini.Create(bpf.c_str(), KIV_INI_KEEP);
    ini.ReplaceKeys(BreakpointSection().c_str(), entries);
}

void CKivEditorDoc::SetSourceBreakpoint(const std::string& path) {
    CBreakPointItems* items = FindBreakPointItems(path);
    if (!items) return;
    std::string bpf;
    if (!GetBreakPointFilePath(bpf)) return;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string text;
    for (int i = 0; i < items->GetSize(); ++i) {
        CBreakPointItem* item = items->GetAt(i);
        if (!item) continue;
        EDITLINEINFO* info = GetLineInfo(item->nLine - 1);
        if (!info) continue;
        if (!MarkText(item->nLine - 1, text)) break;
        // The line state decides the kind and whether there is code, and the item's kind is
        // brought up to date; bank and address still come from the item.
        item->nKind = GetBreakpointKind(info->wMarkState);
        entries.emplace_back(LineKey(item->nLine), BreakpointValue(info->wMarkState & HasCode, item->nBank,
                                                                   item->nAddress, item->nKind, text));
    }
    WriteBreakpointSection(bpf, entries);
}

void CKivEditorDoc::SetBreakPointAllAndTestValid(const std::string& path) {
    CBreakPointItems* items = FindBreakPointItems(path);
    std::string bpf;
    // Both conditions are checked before anything is emptied, so without a list or a file path the
    // marks and the list stay as they were.
    if (!items || !GetBreakPointFilePath(bpf)) return;
    std::vector<std::pair<std::string, std::string>> entries;
    items->ReleaseAllItems();
    std::string text;
    for (int line = 0; line <= m_nMaxLine; ++line) {
        EDITLINEINFO* info = GetLineInfo(line);
        if (!info) break;
        if (!(info->wMarkState & HasBreakpoint)) continue;
        const int kind = GetBreakpointKind(info->wMarkState);
        info->wMarkState &= ~HasBreakpoint;
        SetBreakpointKind(&info->wMarkState, 0);
        int found = line;
        EDITLINEINFO* target = info;
        while (target && !(target->wMarkState & HasCode)) {
            target->wMarkState &= ~HasBreakpoint;
            target = GetLineInfo(++found);
        }
        if (!target || found > m_nMaxLine) break; // no code below: the breakpoint is dropped
        target->wMarkState |= HasBreakpoint;
        // The moved breakpoint's kind replaces that of one already on the target line, so two that
        // meet become one.
        SetBreakpointKind(&target->wMarkState, kind);
        if (!MarkText(found, text)) break;
        entries.emplace_back(LineKey(found + 1),
                             BreakpointValue(true, target->nBank, target->nAddress, kind, text));
        auto* item = new CBreakPointItem;
        item->nLine = found + 1;
        item->bValid = 1;
        item->nBank = target->nBank;
        item->nAddress = target->nAddress;
        item->nKind = kind;
        item->SetText(text);
        items->Add(item);
        // Going on below the target keeps the mark just set from being met again, which would list
        // and write it twice.
        line = found;
    }
    WriteBreakpointSection(bpf, entries);
    SendToPane(GetBreakPointWnd(), 0, 0);
}
