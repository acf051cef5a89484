// Console output as the assembler writes it: every line feed goes out as CR LF
// (so "\r\n" in a text reaches a file as CR CR LF, which the build engine's
// parser expects). Texts are GBK bytes; they are converted to the locale's
// encoding only when the output is a terminal whose encoding is not GBK.
#pragma once

#include <string>

namespace qas {

class Console {
  public:
    virtual ~Console() = default;
    // Writes GBK text, turning each "\n" into "\r\n".
    void print(const std::string& text);

  protected:
    virtual void writeBytes(const std::string& bytes) = 0;
};

// Standard output.
class StdoutConsole : public Console {
  public:
    StdoutConsole();

  protected:
    void writeBytes(const std::string& bytes) override;

  private:
    bool convert_ = false;
};

// Collects the bytes as a redirected file would receive them (for tests).
class StringConsole : public Console {
  public:
    std::string bytes;

  protected:
    void writeBytes(const std::string& b) override { bytes += b; }
};

} // namespace qas
