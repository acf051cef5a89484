#pragma once
// The options a view reads from the parameter block, copied once per paint
// or key and clamped to the ranges the options dialog allows, so a damaged
// or missing block can never size an array or a loop.
#include <cstdint>
#include <string>

#include "abi/GlobalData.h"

namespace kiv::editor {

struct ViewOptions {
    // Editor options.
    bool structViewC = false, structViewAsm = false, autoIndent = false, fullEdit = false;
    std::string fontName;
    int fontSize = 10;              // points, 6..72
    bool homeFirstNonBlank = false; // HomeKeyAction as the options page stores it
    bool keepLineEndPos = false, backKeyToPrev = false, delKeyCombineNextLine = false;
    bool keepSelectBlock = false, afterPastCursPos = false;
    int maxEditLine = 2048; // 128..2048
    bool autoSymbolMatch = false, autoQuotationMatch = false, smartTab = false, useTabCharacter = false;
    int breackDisplay = 0; // 0 block background, 1 bold brackets, 2 none
    // Margin options.
    bool viewValidAddr = false, viewValidAddrStyle = false, viewProgramCount = false,
         viewProgramCountStyle = false, viewBreakPoint = false, viewBreakPointStyle = false,
         viewBookMark = false, viewBookMarkStyle = false, viewGutterStyle = false, viewLineNumber = false;
    int leftMargin = 0; // characters, 0..16
    // Colours (COLORREF 0x00BBGGRR).
    _ColorOption colours{};
    // Debug state.
    bool sourceDebug = false;
    int pcBank = 0, pcAddress = -1;

    bool StructView(int language) const {
        return (language == 2 && structViewC) || (language == 1 && structViewAsm);
    }
};

// The current options (defaults where the block or a slot is missing).
ViewOptions ReadViewOptions();
// The same from a given block (null: defaults).
ViewOptions ReadViewOptions(const GLOBALDATA* block);

} // namespace kiv::editor
