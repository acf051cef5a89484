/*
 * Runs a batch script line by line, doing a few verbs itself and starting everything else as a
 * child process. RunFile loads the text and hands it to RunText, which resets the state, opens the
 * output and passes each line to RunLine. RunLine expands variables, picks out the verb and goes
 * on to SetVariable, ChangeDir, Move or RunCommand. These work on shared state (variables, current
 * folder, echo flag, last exit code, output descriptor), so a line sees what earlier lines left
 * behind. Command output and the interpreter's own messages share one descriptor, except where a
 * command redirects its output.
 */
#include "platform/core/BatchInterpreter.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace kiv {

namespace {

bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Carriage returns count as blanks because RunText cuts only at '\n', so a line of a CRLF script
// still ends in '\r'. The result points into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (IsSpaceOrTab(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (IsSpaceOrTab(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return SysLstat(path, &st) == 0;
}

// Drops a leading drive ("C:") from a path written for Windows.
std::string_view StripDrive(std::string_view p) {
    // Only an ASCII letter before the colon counts as a drive. "C:A.TXT" becomes "A.TXT", which
    // Resolve then takes relative to the script's current folder.
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
        p.remove_prefix(2);
    return p;
}

// Drops quotes wherever they stand and keeps blanks, so the whole argument stays one path.
std::string UnquotedArgument(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '"') out += c;
    return out;
}

// Holds the whole content in memory between the two calls. The write replaces the destination by a
// rename, so a failed copy leaves an existing destination as it was.
bool CopyFile(const std::string& from, const std::string& to) {
    std::string data;
    return ReadWholeFile(from, data) && WriteFileAtomic(to, data);
}

} // namespace

BatchInterpreter::BatchInterpreter(BatchOptions options) : options_(std::move(options)) {}

// Blanks separate arguments unless quoted, and the quotes themselves are dropped: "A B" C gives
// the two arguments A B and C. Going byte by byte is enough, as the second byte of a GBK character
// is 0x40 or higher and cannot be mistaken for a quote, space or tab.
std::vector<std::string> BatchInterpreter::SplitArguments(std::string_view line) {
    std::vector<std::string> out;
    std::string current;
    bool inQuotes = false, have = false;
    for (char c : line) {
        if (c == '"') {
            inQuotes = !inQuotes;
            // Marks an argument even if no character follows, so "" yields an empty argument
            // instead of vanishing.
            have = true;
        } else if (IsSpaceOrTab(c) && !inQuotes) {
            if (have) out.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before the next
            // argument is built.
            current.clear();
            have = false;
        } else {
            current += c;
            have = true;
        }
    }
    if (have) out.push_back(std::move(current));
    return out;
}

// The first entry whose name matches without regard to case wins. No value means the variable is
// not set, which RunCommand relies on to tell removed variables from present ones.
std::optional<std::string> BatchInterpreter::Variable(std::string_view name) const {
    for (const auto& [n, v] : env_)
        if (GbkEqualNoCase(n, name)) return v;
    return std::nullopt;
}

// An empty value removes the variable, as SET NAME= does. The erase invalidates the iterator, so
// the loop must be left right after it.
void BatchInterpreter::SetVariable(const std::string& name, const std::string& value) {
    for (auto it = env_.begin(); it != env_.end(); ++it) {
        if (GbkEqualNoCase(it->first, name)) {
            if (value.empty())
                env_.erase(it);
            else
                it->second = value; // keeps the first spelling of the name
            return;
        }
    }
    if (!value.empty()) env_.emplace_back(name, value);
}

// Makes a single pass and does not scan inserted values again, so a '%' inside a value stays as it
// is. With A set to 1, "%A%%%B" becomes "1%B": the name between the first two signs is replaced,
// then the doubled sign gives one '%'.
std::string BatchInterpreter::Expand(std::string_view line) const {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '%') {
            std::size_t n = GbkCharLength(line, i);
            out.append(line.substr(i, n));
            i += n;
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        std::size_t close = line.find('%', i + 1);
        if (close == std::string_view::npos) {
            out.append(line.substr(i)); // a lone '%' stays
            break;
        }
        // An unset name expands to nothing.
        out += Variable(line.substr(i + 1, close - i - 1)).value_or(std::string());
        i = close + 1;
    }
    return out;
}

// Repeats after partial writes and interrupted calls. Other failures drop the rest of the text
// silently, so trouble with the output does not end the script. With no descriptor open it does
// nothing.
void BatchInterpreter::Write(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (outFd_ >= 0 && left > 0) {
        ssize_t n = write(outFd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Relative paths start from cwd_, not from the process's own folder, so an earlier CD decides what
// later paths mean.
std::string BatchInterpreter::Resolve(std::string_view path) const {
    return MakeAbsolute(FromStoredPath(StripDrive(path)), cwd_);
}

// A relative batch path is taken from the configured working folder. If the script cannot be read,
// RunText is not reached and the output file is left untouched.
BatchResult BatchInterpreter::RunFile(const std::string& batchPath) {
    std::string text, error;
    std::string path = batchPath;
    if (!path.empty() && path[0] != '/' && !options_.workDir.empty()) path = JoinPath(options_.workDir, path);
    if (!ReadWholeFile(path, text, &error)) {
        BatchResult r;
        r.error = error;
        return r;
    }
    return RunText(text);
}

// Each call starts afresh: variables, folder, echo state and exit code do not carry over from an
// earlier run.
BatchResult BatchInterpreter::RunText(std::string_view text) {
    BatchResult result;
    env_.clear();
    inherited_.clear();
    // Variables GBK cannot hold are not ours to see; commands still inherit them.
    for (char** e = environ; e && *e; ++e) {
        std::optional<std::string> entry = FromSystemName(*e);
        auto eq = entry ? entry->find('=') : std::string::npos;
        // Also catches entries that could not be converted, which have no position for '='; the
        // lines below may therefore use entry without checking it.
        if (eq == std::string::npos || eq == 0) continue;
        env_.emplace_back(entry->substr(0, eq), entry->substr(eq + 1));
        // Remembers which names came from the process environment, so that RunCommand can tell a
        // child to drop those the script has removed since.
        inherited_.push_back(env_.back().first);
    }
    // Applied after the environment so that these settings override it; an empty value here
    // removes an inherited variable.
    for (const auto& [name, value] : options_.env)
        SetVariable(name, value);
    // Must be set before the output path is worked out, because a relative output path is resolved
    // against it.
    cwd_ = options_.workDir.empty() ? CurrentDir() : MakeAbsolute(options_.workDir);
    echo_ = true;
    lastExit_ = 0;
    stopped_ = false;

    std::string out =
        options_.outputPath.empty() ? std::string("/dev/null") : MakeAbsolute(options_.outputPath, cwd_);
    // Earlier contents are discarded once here. Append mode then puts each write at the current
    // end of the file, even if something else has written to it meanwhile.
    outFd_ = SysOpen(out, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (outFd_ < 0) {
        result.error = "Cannot create \"" + out + "\": " + std::strerror(errno);
        return result;
    }
    result.ran = true;
    std::size_t i = 0;
    while (i < text.size()) {
        // Asked before each line; while a command runs, RunCommand hands the same callback to the
        // wait.
        if (!stopped_ && options_.stopRequested && options_.stopRequested()) stopped_ = true;
        if (stopped_) break;
        std::size_t nl = text.find('\n', i);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        RunLine(text.substr(i, end - i));
        // Skips the newline. After a last line without one, this lies past the end of the text and
        // ends the loop.
        i = end + 1;
    }
    close(outFd_);
    outFd_ = -1;
    result.exitCode = lastExit_;
    result.stopped = stopped_;
    result.finalDir = cwd_;
    return result;
}

// Blank lines, REM, ECHO ON/OFF and drive lines leave the last exit code alone; SET, CD, MOVE and
// commands set it.
void BatchInterpreter::RunLine(std::string_view raw) {
    std::string_view line = TrimBlanks(raw);
    if (line.empty()) return;
    bool quiet = false;
    if (line.front() == '@') {
        quiet = true;
        line = TrimBlanks(line.substr(1));
        if (line.empty()) return;
    }
    // Expansion comes before the verb is picked out, so a variable may supply the verb. It comes
    // after the '@' test, so an '@' from a variable does not silence the line.
    std::string expanded = Expand(line);
    std::string_view l = TrimBlanks(expanded);

    std::size_t verbEnd = 0;
    while (verbEnd < l.size() &&
           ((l[verbEnd] >= 'A' && l[verbEnd] <= 'Z') || (l[verbEnd] >= 'a' && l[verbEnd] <= 'z')))
        ++verbEnd;
    // The verb is the leading run of ASCII letters, and the character after it decides whether it
    // really is a built-in: "move2 A B" gives "move" followed by '2', so it goes to RunCommand.
    std::string verb = GbkLowerAscii(l.substr(0, verbEnd));
    std::string_view rest = l.substr(verbEnd);
    char next = rest.empty() ? '\0' : rest.front();
    auto plainVerb = [&](const char* v) { return verb == v && (next == '\0' || IsSpaceOrTab(next)); };

    // Only ECHO ON and ECHO OFF are handled here; other ECHO lines go to RunCommand like any
    // program.
    bool echoCommand = plainVerb("echo") &&
                       (GbkEqualNoCase(TrimBlanks(rest), "off") || GbkEqualNoCase(TrimBlanks(rest), "on"));
    // Printed before the echo flag changes, so "echo off" itself still shows unless it starts with
    // '@'.
    if (echo_ && !quiet) Write("\r\n" + cwd_ + ">" + std::string(l) + "\r\n");

    if (echoCommand) {
        echo_ = GbkEqualNoCase(TrimBlanks(rest), "on");
        return;
    }
    if (plainVerb("rem")) return;
    if (l.size() == 2 && l[1] == ':' && verbEnd == 1) return; // drive line
    if (plainVerb("set")) {
        std::string_view assignment = TrimBlanks(rest);
        auto eq = assignment.find('=');
        // Splits at the first '=', so "SET A=B=C" stores "B=C". Blanks next to the '=' become part
        // of the name or value.
        if (eq == std::string_view::npos || eq == 0) {
            lastExit_ = 1;
            Write("SET needs name=value: " + std::string(assignment) + "\r\n");
            return;
        }
        SetVariable(std::string(assignment.substr(0, eq)), std::string(assignment.substr(eq + 1)));
        lastExit_ = 0;
        return;
    }
    // CD may be followed directly by a path, as in "cd.." or "cd\DOS", so it accepts more
    // characters after the verb than plainVerb does.
    if ((verb == "cd" || verb == "chdir") &&
        (next == '\0' || IsSpaceOrTab(next) || next == '\\' || next == '/' || next == '.')) {
        lastExit_ = ChangeDir(rest);
        return;
    }
    if (plainVerb("move")) {
        lastExit_ = Move(rest);
        return;
    }
    lastExit_ = RunCommand(l);
}

int BatchInterpreter::ChangeDir(std::string_view arg) {
    arg = TrimBlanks(arg);
    // The switch counts only when it stands alone: "/d SUB" loses it, while "/data" remains a
    // path.
    if (arg.size() >= 2 && arg[0] == '/' && (arg[1] == 'd' || arg[1] == 'D') &&
        (arg.size() == 2 || IsSpaceOrTab(arg[2])))
        arg = TrimBlanks(arg.substr(2));
    std::string path = UnquotedArgument(arg);
    if (path.empty()) {
        Write(cwd_ + "\r\n");
        return 0;
    }
    std::string target = Resolve(path);
    if (!IsFolder(target)) {
        Write("Cannot change to the folder \"" + target + "\": no such folder\r\n");
        return 1;
    }
    // Changed only once the folder is known to exist, so a failed CD leaves later lines where they
    // were. The process's own folder is not touched; children receive this one as their working
    // folder.
    cwd_ = target;
    return 0;
}

int BatchInterpreter::Move(std::string_view arg) {
    std::vector<std::string> args;
    // The overwrite switches are accepted but have no effect, since no question is ever asked
    // here.
    for (auto& a : SplitArguments(arg))
        if (!GbkEqualNoCase(a, "/y") && !GbkEqualNoCase(a, "/-y")) args.push_back(a);
    if (args.size() != 2) {
        Write("MOVE needs a source and a destination\r\n");
        return 1;
    }
    std::string from = Resolve(args[0]);
    if (!Exists(from)) {
        auto found = FindPathIgnoringCase(from);
        if (!found) {
            Write("Cannot find the file \"" + from + "\"\r\n");
            return 1;
        }
        // From here on the name is the spelling found on disk, which is also the name used when
        // moving into a folder.
        from = *found;
    }
    std::string to = Resolve(args[1]);
    // Moving A.TXT to an existing folder SUB means SUB/A.TXT.
    if (IsFolder(to)) {
        to = JoinPath(to, FileNameOf(from));
    } else if (!Exists(to)) {
        if (auto found = FindPathIgnoringCase(to))
            to = *found; // the same file under another spelling is replaced
    }
    if (from == to) return 0;
    if (SysRename(from, to) != 0) {
        // Saved at once, because the copy and removal below may overwrite errno; the message
        // reports why the rename failed.
        int err = errno;
        // A rename cannot cross file systems, so a file is copied instead. The source is removed
        // only after the copy has succeeded, and folders are not copied.
        if (err == EXDEV && !IsFolder(from) && CopyFile(from, to) && SysUnlink(from) == 0) return 0;
        Write("Cannot move \"" + from + "\" to \"" + to + "\": " + std::strerror(err) + "\r\n");
        return 1;
    }
    return 0;
}

// A name containing a folder is looked up only there, first exactly and then through
// FindFixedFile. A bare name is tried in the program folder and then along the script's own PATH,
// so a SET PATH affects the commands after it.
std::optional<std::string> BatchInterpreter::FindProgram(const std::string& programIn) const {
    std::string program = FromStoredPath(StripDrive(programIn));
    if (program.find('/') != std::string::npos) {
        std::string path = MakeAbsolute(program, cwd_);
        if (Exists(path)) return path;
        return FindFixedFile(FolderOf(path), FileNameOf(path));
    }
    std::string programDir = options_.programDir.empty() ? ProgramDir() : options_.programDir;
    if (auto found = FindFixedFile(programDir, program)) return found;
    // PATH: each folder in turn, the exact name first, then ignoring case
    // with ".exe" dropped.
    for (const std::string& folder : SplitPathList(Variable("PATH").value_or(std::string()))) {
        if (auto exact = FindOnPath(program, folder)) return exact;
        // A match that is a folder or not executable is passed over, and the search goes on with
        // the next PATH folder.
        if (auto found = FindFixedFile(folder, program);
            found && SysAccess(*found, X_OK) == 0 && !IsFolder(*found))
            return found;
    }
    return std::nullopt;
}

// Splits the line into words and at most one redirection, then runs the program and returns its
// exit code. Only quotes, blanks and '>' are special here; characters such as '|' and '<' reach
// the program as ordinary text.
int BatchInterpreter::RunCommand(std::string_view line) {
    std::vector<std::string> words;
    std::optional<Redirect> redirect;
    // Redirections are found before quotes are removed, so a quoted '>' is
    // an ordinary character.
    std::string current;
    bool inQuotes = false, have = false;
    auto flush = [&] {
        // Tests the flag rather than the length, so a quoted empty argument is still passed on.
        if (have) words.push_back(current);
        current.clear();
        have = false;
    };
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '"') {
            inQuotes = !inQuotes;
            have = true;
            ++i;
        } else if (!inQuotes && IsSpaceOrTab(c)) {
            flush();
            ++i;
        } else if (!inQuotes && c == '>') {
            // "2>&1": stderr already goes with stdout.
            if (current == "2" && line.substr(i, 3) == ">&1") {
                current.clear();
                have = false;
                i += 3;
                continue;
            }
            // A lone 1 before '>' names standard output and is not an argument: "PROG 1>OUT"
            // passes none, whereas in "PROG1>OUT" the digit belongs to the program name.
            if (current == "1") {
                current.clear();
                have = false;
            }
            flush();
            Redirect r;
            ++i;
            if (i < line.size() && line[i] == '>') {
                r.append = true;
                ++i;
            }
            while (i < line.size() && IsSpaceOrTab(line[i]))
                ++i;
            std::string target;
            bool q = false;
            // The file name ends at the first unquoted blank, so words after it are still
            // arguments.
            while (i < line.size() && (q || !IsSpaceOrTab(line[i]))) {
                if (line[i] == '"')
                    q = !q;
                else
                    target += line[i];
                ++i;
            }
            if (target.empty()) {
                Write("A redirection needs a file name\r\n");
                return 1;
            }
            r.path = target;
            // With several redirections the last one wins.
            redirect = r;
        } else {
            std::size_t n = GbkCharLength(line, i);
            current.append(line.substr(i, n));
            have = true;
            i += n;
        }
    }
    flush();
    if (words.empty()) return lastExit_;

    auto program = FindProgram(words[0]);
    if (!program) {
        Write("Cannot find the program \"" + words[0] + "\"\r\n");
        // 127 is the code shells customarily give for a command that cannot be found.
        return 127;
    }
    ProcessOptions p;
    p.program = *program;
    p.args.assign(words.begin() + 1, words.end());
    p.workDir = cwd_;
    p.env = env_;
    // Leaving a variable out of p.env is not enough, as the child would still inherit it. After
    // "SET TEMP=", an inherited TEMP is therefore listed for removal.
    for (const std::string& name : inherited_)
        if (!Variable(name)) p.unsetEnv.push_back(name);
    if (redirect) {
        p.outputPath = Resolve(redirect->path);
        p.appendOutput = redirect->append;
    } else {
        p.outputFd = outFd_;
    }
    Process proc;
    std::string error;
    if (!proc.Start(p, &error)) {
        Write(error + "\r\n");
        return 127;
    }
    ProcessResult r = proc.Wait(options_.commandTimeoutMs, options_.clock ? *options_.clock : Clock::System(),
                                options_.stopRequested);
    if (r.stopped) {
        // Makes RunText leave its loop before the next line. A timeout does not set this, so the
        // script carries on after it.
        stopped_ = true;
        Write("The program \"" + words[0] + "\" was stopped\r\n");
    } else if (r.timedOut)
        Write("The program \"" + words[0] + "\" did not finish in time and was stopped\r\n");
    else if (!r.error.empty())
        Write(r.error + "\r\n");
    return r.exitCode;
}

BatchResult RunBatchFile(const std::string& batchPath, const BatchOptions& options) {
    return BatchInterpreter(options).RunFile(batchPath);
}

} // namespace kiv
