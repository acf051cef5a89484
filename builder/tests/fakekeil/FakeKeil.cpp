// A stand-in for an outside 8051 tool chain in the build engine's tests. What
// it does follows the name it is started under:
//   A51 (or any name holding "A51" or "ASM")   assembler
//   C51 (or "CC")                              C compiler
//   BL51 / L51 (or "LINK")                     linker, reads "@<response file>"
// Every run appends one line to "calls.log" beside the program: the name,
// the current folder and the arguments.
//
// Directives in a source file (anywhere in a line) steer a compile:
//   FAKE-ERROR / FAKE-WARNING   a listing message for that line
//   FAKE-BADLINE                an error line of no known form in the listing
//   FAKE-FATAL                  a fatal block on the console, no object
//   FAKE-NOOBJ                  no object file
//   FAKE-CRCRLF                 console lines end in CR CR LF
//   FAKE-HANG                   never finishes; a child it starts writes its
//                               process id to "hang.pid" beside the source
//                               and never finishes either
// A source's FAKE-LINK-WARNING and FAKE-LINK-ERROR lines are copied into its
// object; the linker reports a warning (as the last block of its output, with
// no empty line after it) or an error for them.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The entry of folder called name, ignoring case.
std::string FindNoCase(const std::string& name) {
    if (fs::exists(name)) return name;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(".", ec))
        if (Upper(e.path().filename().string()) == Upper(name)) return e.path().filename().string();
    return {};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Title(const std::string& file) {
    const auto dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

struct Console {
    std::string eol = "\r\n";
    void Line(const std::string& text) {
        const std::string out = text + eol;
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
};

int Compile(bool assembler, const std::vector<std::string>& args) {
    Console con;
    if (args.empty()) return 2;
    const std::string file = args[0];
    bool src = false;
    for (std::size_t k = 1; k < args.size(); ++k)
        if (Upper(args[k]) == "SRC") src = true;
    std::string text;
    const bool found = ReadFile(file, text);
    if (found && text.find("FAKE-CRCRLF") != std::string::npos) con.eol = "\r\r\n";
    if (found && text.find("FAKE-HANG") != std::string::npos) {
        std::fflush(nullptr);
        if (pid_t child = fork(); child == 0) {
            std::ofstream(fs::path(file).parent_path() / "hang.pid") << getpid() << "\n";
            for (;;)
                pause();
        }
        for (;;)
            pause();
    }
    con.Line(assembler ? "A51 MACRO ASSEMBLER V9.99" : "C51 COMPILER V9.99");
    con.Line("COPYRIGHT FAKE TOOLS 2000-2026");
    if (!found || text.find("FAKE-FATAL") != std::string::npos) {
        con.Line(assembler ? "A51 FATAL ERROR -" : "C51 FATAL ERROR -");
        con.Line("  FILE:    " + file);
        con.Line("  ERROR:   CANNOT OPEN FILE");
        con.Line(assembler ? "A51 TERMINATED." : "C51 TERMINATED.");
        return 2;
    }
    const std::vector<std::string> lines = Lines(text);
    std::string listing = "FAKE LISTING OF " + file + "\r\n\r\n";
    std::string object = "FAKEOBJ " + file + "\n";
    int errors = 0, warnings = 0, n = 0;
    for (const std::string& l : lines) {
        ++n;
        listing += "  " + std::to_string(n) + "  " + l + "\r\n";
        if (l.find("FAKE-ERROR") != std::string::npos) {
            ++errors;
            listing += assembler ? "*** ERROR #A9 IN " + std::to_string(n) + " (" + file + ", LINE " +
                                       std::to_string(n) + "): SYNTAX ERROR\r\n"
                                 : "*** ERROR C141 IN LINE " + std::to_string(n) + " OF " + file +
                                       ": syntax error near 'x'\r\n";
        }
        if (l.find("FAKE-WARNING") != std::string::npos) {
            ++warnings;
            listing += assembler ? "*** WARNING #A1 IN " + std::to_string(n) + " (" + file + ", LINE " +
                                       std::to_string(n) + "): ATTENTION\r\n"
                                 : "*** WARNING C280 IN LINE " + std::to_string(n) + " OF " + file +
                                       ": 'i': unreferenced local variable\r\n";
        }
        if (l.find("FAKE-BADLINE") != std::string::npos) {
            ++errors;
            listing += "*** ERROR WITHOUT ANY PLACE\r\n";
        }
        if (l.find("FAKE-LINK-") != std::string::npos) object += l + "\n";
    }
    const std::string title = Title(file);
    listing += "\r\n" + std::string(assembler ? "ASSEMBLY" : "C51") + " COMPLETE.  " +
               std::to_string(warnings) + " WARNING(S), " + std::to_string(errors) + " ERROR(S)\r\n";
    WriteFile(title + ".lst", listing);
    if (errors == 0 && text.find("FAKE-NOOBJ") == std::string::npos) {
        if (!assembler && src)
            WriteFile(title + ".src", "; generated from " + file + "\r\n" + text);
        else
            WriteFile(title + ".obj", object);
    }
    con.Line(std::string(assembler ? "ASSEMBLY" : "C51 COMPILATION") + " COMPLETE.  " +
             std::to_string(warnings) + " WARNING(S), " + std::to_string(errors) + " ERROR(S)");
    return errors ? 1 : 0;
}

int Link(const std::vector<std::string>& args) {
    Console con;
    con.Line("BL51 BANKED LINKER/LOCATER V9.99");
    con.Line("COPYRIGHT FAKE TOOLS 2000-2026");
    std::string response;
    if (args.empty() || args[0].empty() || args[0][0] != '@' || !ReadFile(args[0].substr(1), response)) {
        con.Line("*** FATAL ERROR L250: NO RESPONSE FILE");
        return 2;
    }
    const auto to = response.find(" TO ");
    if (to == std::string::npos) return 2;
    std::vector<std::string> inputs;
    std::stringstream list(response.substr(0, to));
    for (std::string item; std::getline(list, item, ',');)
        inputs.push_back(item);
    std::string output = response.substr(to + 4);
    output = output.substr(0, output.find(' '));
    std::string image = "FAKEABS\n";
    int errors = 0;
    bool warn = false;
    for (const std::string& in : inputs) {
        std::string content;
        const std::string found = FindNoCase(in);
        if (found.empty() || !ReadFile(found, content)) {
            con.Line("*** ERROR L210: I/O ERROR ON INPUT FILE:");
            con.Line("    FILE: " + in);
            con.Line("");
            ++errors;
            continue;
        }
        if (content.find("FAKE-LINK-ERROR") != std::string::npos) {
            con.Line("*** ERROR L121: IMPROPER FIXUP");
            con.Line("    MODULE:  " + in);
            con.Line("");
            ++errors;
        }
        if (content.find("FAKE-LINK-WARNING") != std::string::npos) warn = true;
        image += content;
    }
    con.Line("Program Size: data=9.0 xdata=0 code=" + std::to_string(image.size()));
    con.Line("LINK/LOCATE RUN COMPLETE.  " + std::string(warn ? "1" : "0") + " WARNING(S),  " +
             std::to_string(errors) + " ERROR(S)");
    if (warn) {
        con.Line("*** WARNING L16: UNCALLED SEGMENT, IGNORED FOR OVERLAY PROCESS");
        // The block runs to the end of the output: no empty line follows.
        std::fputs("    SEGMENT: ?PR?UNUSED?MAIN\r\n", stdout);
    }
    if (errors) return 2;
    WriteFile(output, image);
    WriteFile(Title(output) + ".m51", "FAKE MAP\r\n");
    return warn ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path self = argv[0];
    const std::string name = Upper(self.filename().string());
    std::vector<std::string> args(argv + 1, argv + argc);
    {
        std::string line = name + " " + fs::current_path().string();
        for (const std::string& a : args)
            line += " " + a;
        std::ofstream log((self.parent_path() / "calls.log").string(), std::ios::app);
        log << line << "\n";
    }
    if (name.find("BL51") != std::string::npos || name.find("L51") != std::string::npos ||
        name.find("LINK") != std::string::npos)
        return Link(args);
    if (name.find("A51") != std::string::npos || name.find("ASM") != std::string::npos)
        return Compile(true, args);
    if (name.find("C51") != std::string::npos || name.find("CC") != std::string::npos)
        return Compile(false, args);
    std::fputs("fakekeil: unknown tool name\n", stderr);
    return 2;
}
