/*
 * Derives the two file names and paths from the settings and writes the generated lines to them.
 * TargetPaths decides which files exist for these settings, and WriteGenerated follows its order:
 * code first, then the header if wanted.
 */
#include "plugins/newfile/FileWriter.h"

#include "plugin-common/ModuleFunction.h"
#include "platform/core/AtomicFile.h"

namespace kiv::scaffold {

std::string CodeFileName(const Settings& s) {
    return plugin::Trim(s.baseName) + (s.kind == 0 ? ".asm" : ".c");
}

std::string HeadFileName(const Settings& s) {
    return plugin::Trim(s.baseName) + (s.kind == 0 ? ".inc" : ".h");
}

bool HeaderWanted(const Settings& s) {
    return s.kind == 0 ? s.includeInc : s.includeH;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string JoinFolder(std::string_view folder, std::string_view name) {
    std::string f(folder);
    if (!f.empty() && f.back() == '\\') f.pop_back();
    if (f.empty()) return std::string(name);
    if (f.back() != '/') f += '/';
    return f + std::string(name);
}

std::vector<std::string> TargetPaths(std::string_view folder, const Settings& s) {
    std::vector<std::string> paths{JoinFolder(folder, CodeFileName(s))};
    if (HeaderWanted(s)) paths.push_back(JoinFolder(folder, HeadFileName(s)));
    return paths;
}

bool WriteGenerated(std::string_view folder, const Settings& s, const Generated& g, std::string* error) {
    const auto paths = TargetPaths(folder, s);
    // The code file is written first, so if the header then fails, the result is false with the
    // new code file already in place.
    if (!WriteFileAtomic(paths[0], JoinLines(g.code), error)) return false;
    if (paths.size() > 1 && !WriteFileAtomic(paths[1], JoinLines(g.head), error)) return false;
    return true;
}

} // namespace kiv::scaffold
