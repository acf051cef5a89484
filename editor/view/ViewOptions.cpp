/*
 * Builds a ViewOptions from the shared parameter block. Defaults are laid down first, then each
 * group of the block that is present overwrites its own fields, so a missing group leaves its
 * defaults standing. Flags become bool by comparison with zero, and the numbers that set sizes or
 * choose a mode are clamped on the way in.
 */
#include "editor/view/ViewOptions.h"

#include <algorithm>
#include <cstring>

#include "editor/engine/EditorLink.h"

namespace kiv::editor {

namespace {
void DefaultColours(_ColorOption& c) {
    c.ColorText = 1;
    // The low byte is red, so the keyword colour 0xFF0000 below is blue and the error background
    // 0x0000FF is red.
    c.Text_FG = 0x000000, c.Text_BG = 0xFFFFFF;
    c.Comment_FG = 0x008000, c.Comment_BG = 0xFFFFFF;
    c.KeyWord_FG = 0xFF0000, c.KeyWord_BG = 0xFFFFFF;
    c.Variable_FG = 0x000000, c.Variable_BG = 0xFFFFFF;
    c.Operate_FG = 0x000080, c.Operate_BG = 0xFFFFFF;
    c.String_FG = 0x808000, c.String_BG = 0xFFFFFF;
    c.SelectText_FG = 0xFFFFFF, c.SelectText_BG = 0x800000;
    c.ErrorLine_FG = 0xFFFFFF, c.ErrorLine_BG = 0x0000FF;
    c.Number_FG = 0x800080, c.Number_BG = 0xFFFFFF;
    c.PreProcess_FG = 0x808080, c.PreProcess_BG = 0xFFFFFF;
    c.Break_FG = 0xFFFFFF, c.Break_BG = 0x000080;
    c.BookMark_FG = 0x000000, c.BookMark_BG = 0xFFFF00;
    c.PC_FG = 0xFFFFFF, c.PC_BG = 0x008000;
    c.ActivateLine = 0xF0FFFF;
}
} // namespace

ViewOptions ReadViewOptions() {
    return ReadViewOptions(GetGlobalData());
}

ViewOptions ReadViewOptions(const GLOBALDATA* block) {
    ViewOptions o;
    DefaultColours(o.colours);
    // The defaults must be in place before this return, since a null block yields them unchanged.
    if (!block) return o;
    if (const _EditorOption* e = block->pEditorOption) {
        o.structViewC = e->StructView_C != 0;
        o.structViewAsm = e->StructView_Asm != 0;
        o.autoIndent = e->AutoIndent != 0;
        o.fullEdit = e->FullEdit != 0;
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is not read past its end.
        o.fontName.assign(e->FontName, strnlen(e->FontName, sizeof e->FontName));
        // Zero or less means unset and gives 10; other sizes are clamped, so 3 becomes 6 and 100
        // becomes 72.
        o.fontSize = e->FontSize <= 0 ? 10 : std::clamp(e->FontSize, 6, 72);
        o.homeFirstNonBlank = e->HomeKeyAction != 0;
        o.keepLineEndPos = e->KeepLineEndPos != 0;
        o.backKeyToPrev = e->BackKeyToPrev != 0;
        o.delKeyCombineNextLine = e->DelKeyCombineNextLine != 0;
        o.keepSelectBlock = e->KeepSelectBlock != 0;
        o.afterPastCursPos = e->AfterPastCursPos != 0;
        // There is no unset value here: 0 becomes 128 and 5000 becomes 2048.
        o.maxEditLine = std::clamp(e->MaxEditLine, 128, 2048);
        o.autoSymbolMatch = e->AutoSymbolMatch != 0;
        o.autoQuotationMatch = e->AutoQuotationMatch != 0;
        o.smartTab = e->SmartTab != 0;
        o.useTabCharacter = e->UseTabCharacter != 0;
        o.breackDisplay = std::clamp(e->BreackDisplay, 0, 2);
    }
    if (const _WindowOption* w = block->pWindowOption) {
        o.viewValidAddr = w->View_ValidAddr != 0;
        o.viewValidAddrStyle = w->View_ValidAddrStyle != 0;
        o.viewProgramCount = w->View_ProgramCount != 0;
        o.viewProgramCountStyle = w->View_ProgramCountStyle != 0;
        o.viewBreakPoint = w->View_BreakPoint != 0;
        o.viewBreakPointStyle = w->View_BreakPointStyle != 0;
        o.viewBookMark = w->View_BookMark != 0;
        o.viewBookMarkStyle = w->View_BookMarkStyle != 0;
        o.viewGutterStyle = w->View_GutterStyle != 0;
        o.leftMargin = std::clamp(w->LeftMargin, 0, 16);
        o.viewLineNumber = w->View_LineNumber != 0;
    }
    // Replaces the whole colour set at once, so no default colour survives when the block has its
    // own.
    if (block->pColorOption) o.colours = *block->pColorOption;
    if (block->pDebugState) o.sourceDebug = block->pDebugState->bSourceDebug != 0;
    if (block->pSystemState) {
        o.pcBank = block->pSystemState->nPcBank;
        o.pcAddress = block->pSystemState->nPcAddress;
    }
    return o;
}

} // namespace kiv::editor
