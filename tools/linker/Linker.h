#pragma once
// The link run: command, pass 1, locator, map, pass 2, messages.
#include "tools/linker/CommandReader.h"
#include "tools/linker/LinkCommand.h"
#include "tools/linker/LinkMessages.h"
#include "tools/linker/LinkTables.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace qlk {

class CLinker {
  public:
    // `args` are the program's arguments after its name.
    explicit CLinker(std::vector<std::string> args) : args_(std::move(args)) {}

    // The date shown in the map (the local time when unset).
    void SetDate(const std::tm& date) { date_ = date; }

    // Runs the whole link and writes the console text to `out`. Returns the
    // exit code: 0 clean or warnings only, 1 after errors, 2 after a fatal
    // error or a command error.
    int Run(std::FILE* out);

    // For tests: the console text as written (before text-mode conversion).
    const std::string& ConsoleText() const { return console_; }
    const LinkCommand& Command() const { return command_; }
    const LinkTables& Tables() const { return tables_; }
    const MessageLog& Messages() const { return log_; }

  private:
    void Print(const std::string& text) { console_ += text; }
    int Link();
    int ExitCode(int fatal) const;

    std::vector<std::string> args_;
    std::optional<std::tm> date_;
    CommandText text_;
    LinkCommand command_;
    LinkTables tables_;
    MessageLog log_;
    std::string console_;
    int fatal_ = 0;
    std::string fatalText_;
};

} // namespace qlk
