#pragma once
// The command text and its grammar: input list, then controls.
#include "tools/linker/LinkCommand.h"

#include <string>
#include <vector>

namespace qlk {

// The command as one text: "QLK", then each argument after one blank, or
// "QLK", a blank and a response file's whole contents. `raw` keeps the
// user's spelling (files are opened with it); `display` is the same text
// upper-cased, as messages and the map show it. Both have the same length.
struct CommandText {
    std::string raw;
    std::string display;
    size_t position = 0; // the tokenizer's read position
    bool fromResponse = false;
    std::string responseName;

    // Returns 0, or 210 when the response file cannot be read.
    int Build(const std::vector<std::string>& args);
    // The display text cut at the read position (the argument of a command error).
    std::string CutAtPosition() const { return display.substr(0, position); }
    // Removes `count` characters ending at the read position.
    void RemoveBeforePosition(size_t count);
};

struct Token {
    enum Kind { kEnd, kName, kPunct, kBad, kTooLong };
    Kind kind = kEnd;
    std::string raw;   // as written
    std::string upper; // upper-cased
    std::string punct; // "(", ")", ",", "&", ">" or ">>"
    bool Is(const char* p) const { return kind == kPunct && punct == p; }
};

class CommandReader {
  public:
    static constexpr size_t kMaxToken = 255;

    CommandReader(CommandText& text, LinkCommand& command) : text_(text), command_(command) {}

    // Reads the whole command. Returns 0 or a command error (201-206, 228);
    // the text's read position then stands right after the failing token.
    int Read();

    // Parses a number token (radix by its last letter). Returns 0, 205 or 206.
    static int ParseNumber(const std::string& upperToken, uint32_t& value);

  private:
    Token Next();
    Token Peek();
    int ReadInputList();
    int ReadControl(const Token& word);
    int ReadParenNumber(uint32_t& value);
    int ReadNumberToken(uint32_t& value);
    int ReadLocating(int control);

    CommandText& text_;
    LinkCommand& command_;
};

} // namespace qlk
