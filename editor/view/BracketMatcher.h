#pragma once
// The brace and parenthesis blocks around the caret. Depths start from the
// line record's carried depths and comment state and count brackets outside
// comments and quoted text (no escape characters), so the blocks agree with
// the structure analysis.
#include <cstdint>

#include "editor/engine/Containers.h"

class CEditBuffer;

namespace kiv::editor {

enum class BracketKind { Brace = 0, Paren = 1 };

// Depth of the given kind just before byte `column` of `line` (at most its
// length); 0 when the line cannot be read.
int GetLayerFromPos(const CEditBuffer& buf, int line, int column, BracketKind kind);

// The innermost block of depth `depth` around (line, column): from its
// opening bracket to just after its closing one (the end of the text when
// it is not closed). False when no opening bracket is found.
bool FindBlock(const CEditBuffer& buf, int line, int column, int depth, BracketKind kind, CBlockArea& out);

// The view's bracket state and its update after a caret move.
struct BracketState {
    CBlockArea brace;
    CBlockArea round;
    std::uint8_t braceLayer = 0xFF;
    std::uint8_t roundLayer = 0xFF;
};
// Recomputes the blocks for the caret; true when either changed (every view
// must be redrawn then). breackDisplay 2 leaves everything as it is.
bool CalculateBrackets(const CEditBuffer& buf, int caretLine, int caretCol, int breackDisplay, bool force,
                       BracketState& st);

} // namespace kiv::editor
