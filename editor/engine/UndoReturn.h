#pragma once
#include <cstdint>

// The edit record every edit fills: the view sets the request, the engine
// completes it, undo and redo restore it from the history.
struct UNDORETURN {
    std::int32_t nOperate; // low byte: operation code (the undo group's code while recording)
    std::int32_t nTopLine; // first visible line when the operation began
    std::int32_t nStartLine;
    std::int32_t nStartCol;
    std::int32_t nEndLine;
    std::int32_t nEndCol;
    std::int32_t nCaretLine;  // caret after the operation (drop line on entry for a move)
    std::int32_t nResultLine; // where a redo puts the caret
    std::int32_t nCaretCol;   // caret column after (drop column on entry for a move)
    std::int32_t bColumn;     // 1 column block, 0 stream
};
static_assert(sizeof(UNDORETURN) == 40);
