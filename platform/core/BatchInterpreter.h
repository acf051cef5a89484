#pragma once
// Runs the batch files the build engine writes ("Projects.bat") and the
// project's before/after-build commands, without handing anything to a shell.
// It knows these lines (verbs in any case):
//   @...                 the line is not echoed
//   ECHO OFF / ECHO ON   command echo (on at the start)
//   REM ...              nothing
//   SET name=value       sets a variable for %name% and for the environment
//                        of later commands; names ignore ASCII case; an
//                        empty value removes the variable
//   X:                   a drive line: nothing
//   CD path, CD\path, CD /D path, CHDIR ...   changes the current folder
//   MOVE [/Y] src dst    renames src (found ignoring case when the exact
//                        spelling is absent) to dst, or into dst when dst is
//                        a folder; overwrites
//   anything else        a command: split into arguments at blanks, double
//                        quotes grouping (and removed); "> file", ">> file"
//                        and "2>&1" anywhere on the line redirect its output
//                        (files relative to the current folder)
// %name% is replaced by the variable's value (from SET, else the
// environment; unknown names give ""), %% by %. Paths in CD, MOVE and the
// program of a command may be written with '\' (stored form).
//
// A command's program is found this way: a name with a folder part counts
// from the current folder; a bare name is looked up first in the program
// folder, then on PATH. Both ignore case and map ".exe" to no extension when
// the exact spelling is absent (so "QAS.EXE" runs the program folder's "qas").
//
// With echo on, each line is written to the output as the Windows command
// interpreter does: an empty line, then the prompt (the current folder and
// '>') and the line. Everything goes to one output file, created anew;
// commands inherit nothing else from us (stdin is /dev/null).
#include "platform/core/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

struct BatchOptions {
    std::string workDir;    // the starting current folder ("" = ours)
    std::string outputPath; // all output ("" = discarded); relative to workDir
    std::string programDir; // where bare command names are looked up first ("" = ProgramDir())
    std::vector<std::pair<std::string, std::string>> env; // set before the first line
    std::optional<std::uint32_t> commandTimeoutMs;        // per command; none = wait for ever
    Clock* clock = nullptr;                               // for the time-out (system clock when null)
    // Asked before each line and while a command runs; when it answers true
    // the running command is ended with its process group and the rest of
    // the batch is not run (Esc during a build).
    std::function<bool()> stopRequested;
};

struct BatchResult {
    bool ran = false;     // false: the batch or its output file could not be opened (see error)
    int exitCode = 0;     // of the last line run (0 when nothing ran)
    bool stopped = false; // the stop request ended the batch
    std::string error;
    std::string finalDir; // the current folder at the end
};

class BatchInterpreter {
  public:
    explicit BatchInterpreter(BatchOptions options);
    BatchResult RunFile(const std::string& batchPath);
    BatchResult RunText(std::string_view text);

    // A command line split as the interpreter splits it (quotes removed).
    static std::vector<std::string> SplitArguments(std::string_view line);

  private:
    struct Redirect {
        std::string path;
        bool append = false;
    };
    void RunLine(std::string_view line);
    std::string Expand(std::string_view line) const;
    std::optional<std::string> Variable(std::string_view name) const;
    void SetVariable(const std::string& name, const std::string& value);
    void Write(std::string_view text);
    std::string Resolve(std::string_view path) const;
    int ChangeDir(std::string_view arg);
    int Move(std::string_view arg);
    int RunCommand(std::string_view line);
    std::optional<std::string> FindProgram(const std::string& program) const;

    BatchOptions options_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::vector<std::string> inherited_; // names of env_ that came from our environment
    std::string cwd_;
    bool echo_ = true;
    int outFd_ = -1;
    int lastExit_ = 0;
    bool stopped_ = false;
};

// Convenience: BatchInterpreter(options).RunFile(batchPath).
BatchResult RunBatchFile(const std::string& batchPath, const BatchOptions& options);

} // namespace kiv
