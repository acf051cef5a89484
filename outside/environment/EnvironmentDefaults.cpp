/*
 * Fills the shared parameter block with first-start settings. ApplyDefaults passes each option
 * record that is present to its own helper, then builds the keyword tables, the work folders and
 * the driver file name itself. The option helpers assign single fields, whereas the tool record
 * and the list table are cleared as a whole before they are filled. Texts go through SetText, so
 * one that is too long ends up empty instead of cut.
 */
#include "outside/environment/EnvironmentDefaults.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/ColourSchemes.h"
#include "platform/core/Keywords.h"
#include "platform/core/Paths.h"

namespace kiv::env {
namespace {

// Copies text into a char[n] field with its NUL; text that does not fit
// leaves the field empty rather than cut.
template <std::size_t N> void SetText(char (&field)[N], std::string_view text) {
    // Clearing the whole field removes the old text and also supplies the NUL, which is why the
    // length must stay below N: "*.c;*.h" has 7 characters and needs a field of at least 8.
    std::memset(field, 0, N);
    if (text.size() < N) std::memcpy(field, text.data(), text.size());
}

// Replaces a whole word table and its count. The table has 256 entries, so N must not exceed that.
template <std::size_t N>
void FillWordTable(std::int32_t& count, char (&entries)[256][16],
                   const std::array<std::string_view, N>& words) {
    std::memset(entries, 0, sizeof entries);
    // A word of 16 bytes or more fills its entry and leaves no NUL, so readers must stop after 16
    // bytes. Shorter words are followed by the zeros set above.
    for (std::size_t i = 0; i < N; ++i)
        std::memcpy(entries[i], words[i].data(), std::min<std::size_t>(words[i].size(), 16));
    count = static_cast<std::int32_t>(N);
}

// Byte escapes keep the name independent of the encoding of the source file. It is four bytes
// long, so a font field needs at least five.
constexpr const char kSongTi[] = "\xCB\xCE\xCC\xE5"; // the Song typeface, in GBK

} // namespace

namespace {

void DefaultEditor(_EditorOption& e) {
    e.StructView_C = 1;
    e.StructView_Asm = 1;
    e.AutoIndent = 1;
    e.FullEdit = 0;
    SetText(e.FontName, kSongTi);
    e.FontSize = 9;
    e.HomeKeyAction = 0;
    e.KeepLineEndPos = 1;
    e.BackKeyToPrev = 1;
    e.DelKeyCombineNextLine = 1;
    e.CutLineSelect = 0;
    e.CopyLineSelect = 1;
    e.EnableDrag = 1;
    e.KeepSelectBlock = 0;
    e.MatchWithSelectText = 1;
    e.SearchAround = 1;
    e.SearchCloseWindow = 1;
    e.AfterFindCursPos = 1;
    e.ReplacePosAtFirstMacth = 1;
    e.ReplaceQuestion = 1;
    e.AfterPastCursPos = 1;
    e.MaxEditLine = 2048;
    e.LineTooLong = 0;
    e.AutoSymbolMatch = 1;
    e.AutoQuotationMatch = 1;
    e.SmartTab = 0;
    e.UseTabCharacter = 1;
    e.MaxUndo = 16384;
    e.BreackDisplay = 0;
    e.SaveBackUp = 0;
    e.ClearUndoAfterSave = 0;
    e.AutoRTrim = 0;
    e.AutoSave = 0;
    // The interval is filled in although AutoSave is off, so the field holds a usable value if
    // only the switch is changed later.
    e.AutoSaveTime = 5;
    e.TabCharacterDone = 0;
}

void DefaultGeneral(_GeneralOption& o) {
    o.OpenLastProject = 1;
    o.OpenLastProjectAction = 0;
    o.OpenDisasm = 0;
    o.FileModifyAction = 0;
    o.SaveDocWindowPostion = 1;
    o.SaveDataWindowPostion = 1;
    o.SaveMemoryWindowPostion = 1;
    o.SaveBreakPointer = 1;
    o.SaveBookMark = 1;
    o.SaveWatchVariableData = 1;
    // Several patterns share one field, separated by semicolons.
    SetText(o.AsmExtendName, "*.asm;*.a51;*.inc");
    o.AsmTabSize = 8;
    SetText(o.CExtendName, "*.c;*.h");
    o.CTabSize = 4;
    o.TabSize = 8;
    o.DriverManagerAlwaysShow = 0;
    o.WindowStatus = 0;
    o.DesktopModel = 0;
    o.UserModel = 0;
    o.SheetModel = 1;
    SetText(o.DockFontName, kSongTi);
    o.DockFontSize = 9;
    o.HexDisplay = 0;
    o.InputModel = 0;
    o.ValueModel = 0;
    o.FillModel = 0;
    o.FillValue = 0;
}

void DefaultWindow(_WindowOption& w) {
    w.View_ValidAddr = 1;
    w.View_ValidAddrStyle = 0;
    w.View_ProgramCount = 1;
    w.View_ProgramCountStyle = 1;
    w.View_BreakPoint = 1;
    w.View_BreakPointStyle = 1;
    w.View_BookMark = 1;
    w.View_BookMarkStyle = 1;
    w.View_GutterStyle = 0;
    w.LeftMargin = 1;
    w.View_LineNumber = 1;
    w.View_Value_Display = 0;
    w.View_Message_Expend = 0;
    w.View_Data_ModifyAction = 0;
    w.View_Data_StartAddr = 0;
    SetText(w.View_Data_Area, "");
    w.View_Data_Format = 0;
    w.View_SFR_DisplayModel = 1;
    w.View_SFR_Expend = 1;
    w.View_REG_DisplayModel = 1;
    w.View_REG_Expend = 1;
    w.View_Disasm_DisplayModel = 0;
    w.View_Scaffold_DisplayModel = 0;
    w.View_Scaffold_SortModel = 0;
}

// The first built-in scheme ("default") of the editor and the disassembly
// window; colours as 0x00BBGGRR.
void DefaultColors(_ColorOption& c) {
    // The index and the colours copied below must describe the same scheme, so a change of default
    // has to alter both this number and the subscript of kEditorSchemes.
    c.EditorSchemeIndex = 0;
    c.ColorText = 1;
    const auto& editor = kiv::kEditorSchemes[0];
    // The position in this table ties a field to its colour in the scheme, so the order must match
    // kEditorSchemes: 14 foreground and background pairs, then the single ActivateLine, 29 in all.
    // If kEditorColours grew without a new entry here, the loop would write through a null
    // pointer; if it shrank, the table would not compile.
    COLORREF* editorFields[kiv::kEditorColours] = {
        &c.Text_FG,       &c.Text_BG,       &c.Comment_FG,   &c.Comment_BG,   &c.KeyWord_FG,  &c.KeyWord_BG,
        &c.Variable_FG,   &c.Variable_BG,   &c.Operate_FG,   &c.Operate_BG,   &c.String_FG,   &c.String_BG,
        &c.SelectText_FG, &c.SelectText_BG, &c.ErrorLine_FG, &c.ErrorLine_BG, &c.Number_FG,   &c.Number_BG,
        &c.PreProcess_FG, &c.PreProcess_BG, &c.Function_FG,  &c.Function_BG,  &c.Break_FG,    &c.Break_BG,
        &c.BookMark_FG,   &c.BookMark_BG,   &c.PC_FG,        &c.PC_BG,        &c.ActivateLine};
    for (int i = 0; i < kiv::kEditorColours; ++i)
        *editorFields[i] = editor[std::size_t(i)];
    c.PaneSchemeIndex = 0;
    const auto& pane = kiv::kPaneSchemes[0];
    // The same scheme of matching by position, but here the background comes before the
    // foreground, and the last three entries are backgrounds without a partner.
    COLORREF* paneFields[kiv::kPaneColours] = {&c.Head_BG,    &c.Head_FG,     &c.SrcText_BG,
                                               &c.SrcText_FG, &c.PaneText_BG, &c.PaneText_FG,
                                               &c.PanePC_BG,  &c.Caret_BG,    &c.BkPt_BG};
    for (int i = 0; i < kiv::kPaneColours; ++i)
        *paneFields[i] = pane[std::size_t(i)];
}

void DefaultDebug(_DebugOption& d) {
    // The page's defaults check the word kinds, so the popup is on once stored.
    d.ShowListMember = 1;
    d.ShowListMemberStye = 2;
    d.ShowListMemberSelect = 0;
    d.HitTime = 1;
    d.ListMemberTime = 1;
    d.InitAction = 0;
}

void DefaultTools(_CompileInfo& t) {
    // Must come before the other writes. It also empties the paths that get no default here, such
    // as the compiler, include and library paths.
    std::memset(&t, 0, sizeof t);
    t.nToolMode = 0;
    // The breakpoint library requires the first word of this field to be 1.
    const std::int32_t one = 1;
    // The field is a text array, so the number is copied in as bytes, which needs no particular
    // alignment.
    std::memcpy(t.szReserved, &one, sizeof one);
    const std::string bin = kiv::ProgramDir();
    // The tools are expected in the program's own folder. Only the path is stored; whether the
    // file exists is not checked.
    SetText(t.szAssembler, kiv::JoinPath(bin, "qas"));
    SetText(t.szLinker, kiv::JoinPath(bin, "qlk"));
}

} // namespace

void ApplyDefaults(GLOBALDATA& g) {
    if (g.pEditorOption) DefaultEditor(*g.pEditorOption);
    if (g.pGeneralOption) DefaultGeneral(*g.pGeneralOption);
    if (g.pWindowOption) DefaultWindow(*g.pWindowOption);
    if (g.pColorOption) DefaultColors(*g.pColorOption);
    if (g.pDebugOption) DefaultDebug(*g.pDebugOption);
    if (g.pCompileInfo) DefaultTools(*g.pCompileInfo);

    const std::string home = kiv::HomeDir();
    // With no home folder this stays empty, and so do all the folder fields below. The folder
    // itself is not created here.
    const std::string workDir = home.empty() ? std::string() : kiv::JoinPath(home, "WORKDIR");
    if (g.pListTable) {
        _ListTable& l = *g.pListTable;
        // Besides the keywords this drops the recent files and the find and replace texts together
        // with their counts.
        std::memset(&l, 0, sizeof l);
        FillWordTable(l.nCKeyword, l.szCKeyword, kiv::kCKeywords);
        FillWordTable(l.nAsmKeyword, l.szAsmKeyword, kiv::kAsmKeywords);
        FillWordTable(l.nPreKeyword, l.szPreKeyword, kiv::kPreprocessorKeywords);
        // This is the same length test as in SetText, so the count becomes 1 only when the entry
        // really receives the path. A path that is too long leaves the count at 0 instead of
        // announcing an empty entry.
        if (!workDir.empty() && workDir.size() < sizeof l.szWorkDir[0]) {
            SetText(l.szWorkDir[0], workDir);
            l.nWorkDir = 1;
        }
    }
    if (g.pWorkPath) {
        SetText(g.pWorkPath->szWorkDir, workDir);
        // Every dialog starts in the work folder until its own entry is changed.
        for (auto& dir : g.pWorkPath->szDialogDir)
            SetText(dir, workDir);
    }
    // This is the one field of the system state written here; the rest belongs to the running
    // session.
    if (g.pSystemState) SetText(g.pSystemState->szDriverFile, "TQ38UX.DLL");
}

} // namespace kiv::env
