/*
 * Builds linker input in memory, runs the linker on it inside the test process and decodes the
 * result. ObjectBuilder gathers definitions and framed records, and Build puts them in file order;
 * BuildLibrary packs finished modules behind a header. A ScratchFolder must exist before files are
 * written or RunLinker is called, because file names are relative to the current folder, which the
 * whole process shares. CodeBytes and ToIntelHex read the absolute module back, and RunProgram
 * starts other commands.
 */
#include "tools/linker/tests/LinkTestSupport.h"

#include "tools/omf51/OmfFrame.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. RunProgram passes it on so that the child gets the
// same environment.
extern char** environ;

namespace qlktest {

// An overlayable segment gets unit relocation whatever the caller passed in relocation. Size 0
// also sets the empty flag in the info byte, so callers need not mark empty segments themselves.
ObjectBuilder& ObjectBuilder::Segment(uint8_t number, uint8_t type, uint8_t relocation, uint16_t size,
                                      std::string name, bool overlayable) {
    omf51::SegmentDefinition s;
    s.number = number;
    s.info = static_cast<uint8_t>(type | (overlayable ? omf51::kSegInfoOverlayable : 0) |
                                  (size == 0 ? omf51::kSegInfoEmpty : 0));
    s.relocation = overlayable ? uint8_t(omf51::kRelUnit) : relocation;
    s.size = size;
    s.name = std::move(name);
    segments_.push_back(std::move(s));
    return *this;
}

// Goes in at the front so that absolute segments precede the numbered ones, whenever the call is
// made. Several calls therefore come out in reverse order: bases 30H then 40H are stored as 40H,
// 30H.
ObjectBuilder& ObjectBuilder::Absolute(uint8_t type, uint16_t base, uint16_t size) {
    omf51::SegmentDefinition s;
    s.number = 0;
    s.info = type;
    s.relocation = omf51::kRelAbsolute;
    s.base = base;
    s.size = size;
    segments_.insert(segments_.begin(), std::move(s));
    return *this;
}

ObjectBuilder& ObjectBuilder::Public(std::string name, uint8_t segment, uint8_t type, uint16_t offset) {
    omf51::PublicDefinition p;
    p.segment = segment;
    p.type = type;
    p.offset = offset;
    p.name = std::move(name);
    publics_.push_back(std::move(p));
    return *this;
}

// The index is the count of externals so far, so fixups must use the order of the calls, starting
// at 0. A repeated name gets a second index.
ObjectBuilder& ObjectBuilder::External(std::string name, uint8_t type) {
    omf51::ExternalDefinition x;
    x.index = static_cast<uint8_t>(externals_.size());
    x.type = type;
    x.name = std::move(name);
    externals_.push_back(std::move(x));
    return *this;
}

// The fixup record is placed directly behind its content record, as its entries hold no segment or
// record of their own; nothing may be put between the two.
ObjectBuilder& ObjectBuilder::Content(uint8_t segment, uint16_t offset, Bytes data,
                                      std::vector<omf51::FixupEntry> fixups) {
    omf51::Content c;
    c.segment = segment;
    c.offset = offset;
    c.data = std::move(data);
    body_.push_back(omf51::encode(c));
    if (!fixups.empty()) body_.push_back(omf51::encode(fixups));
    return *this;
}

// The bytes are copied into the module as they are, so they must already carry type, length and
// checksum. They keep their order relative to Content calls.
ObjectBuilder& ObjectBuilder::Record(Bytes framed) {
    body_.push_back(std::move(framed));
    return *this;
}

// Leaves the builder unchanged, so it can be extended and built again. A definition record is left
// out when its list is empty.
Bytes ObjectBuilder::Build() const {
    std::vector<Bytes> parts;
    parts.push_back(omf51::encode(omf51::ModuleHeader{name_, translator_}));
    if (!segments_.empty()) parts.push_back(omf51::encode(segments_));
    if (!externals_.empty()) parts.push_back(omf51::encode(externals_));
    if (!publics_.empty()) parts.push_back(omf51::encode(publics_));
    for (const Bytes& b : body_)
        parts.push_back(b);
    omf51::ModuleEnd end;
    end.name = name_;
    end.bankMask = banks_;
    parts.push_back(omf51::encode(end));
    return Concat(parts);
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

omf51::FixupEntry Fix(uint16_t location, uint8_t type, uint8_t block, uint8_t id, uint16_t offset) {
    omf51::FixupEntry f;
    f.location = location;
    f.type = type;
    f.block = block;
    f.id = id;
    f.offset = offset;
    return f;
}

Bytes BuildLibrary(const std::vector<LibraryMember>& members) {
    omf51::LibHeader header;
    header.moduleCount = static_cast<uint16_t>(members.size());
    // The header is encoded here only to learn its size, since the position of the tables isn't
    // known yet. This holds as long as the encoded size doesn't depend on the values in block and
    // byte.
    size_t headerSize = omf51::encode(header).size();
    Bytes body;
    std::vector<omf51::LibModuleLocation> locations;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> dictionary;
    for (const LibraryMember& m : members) {
        // Taken before the module is appended, so it is the member's own file offset. With a
        // 10-byte header and a first module of 100 bytes, the members start at 10 and 110.
        locations.push_back(omf51::libLocationOf(headerSize + body.size()));
        body.insert(body.end(), m.module.begin(), m.module.end());
        names.push_back(m.name);
        dictionary.push_back(m.publics);
    }
    // After the loop the same sum points just past the last module, where the name table begins.
    omf51::LibModuleLocation tables = omf51::libLocationOf(headerSize + body.size());
    header.block = tables.block;
    header.byte = tables.byte;
    // Names, locations and dictionary are matched by position, so all three keep the order of
    // members.
    return Concat({omf51::encode(header), body, omf51::encodeLibModuleNames(names), omf51::encode(locations),
                   omf51::encodeLibDictionary(dictionary)});
}

ScratchFolder::ScratchFolder() {
    char cwd[4096];
    // Must be read before the chdir below. The base class has already been constructed, so path()
    // can be used.
    previous_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    // Going on would write test files into whatever folder the process happens to be in.
    if (chdir(path().c_str()) != 0) std::abort();
}

ScratchFolder::~ScratchFolder() {
    // Back where the test was, before the base removes the folder.
    if (chdir(previous_.c_str()) != 0) std::perror("chdir");
}

void ScratchFolder::Write(const std::string& name, const Bytes& data) const {
    kiv::test::WriteFile(name, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void ScratchFolder::WriteText(const std::string& name, const std::string& text) const {
    kiv::test::WriteFile(name, text);
}

bool ScratchFolder::Exists(const std::string& name) const {
    return kiv::test::FileExists(name);
}

std::string ScratchFolder::ReadText(const std::string& name) const {
    return kiv::test::ReadFileIfThere(name);
}

Bytes ScratchFolder::Read(const std::string& name) const {
    std::string s = ReadText(name);
    return Bytes(s.begin(), s.end());
}

LinkRun RunLinker(const std::vector<std::string>& args, const std::string& outputName) {
    qlk::CLinker linker(args);
    // A fixed date keeps anything the linker prints from it the same on every run. tm_year counts
    // from 1900 and tm_mon from 0.
    std::tm date{};
    date.tm_year = 2026 - 1900;
    date.tm_mon = 11;
    date.tm_mday = 17;
    linker.SetDate(date);
    // Run needs a stream to print to; its contents are dropped, and the text is taken from
    // ConsoleText instead.
    std::FILE* sink = std::tmpfile();
    LinkRun run;
    run.exitCode = linker.Run(sink);
    std::fclose(sink);
    run.console = linker.ConsoleText();
    if (!outputName.empty()) {
        const std::string bytes = kiv::test::ReadFileIfThere(outputName);
        run.output.assign(bytes.begin(), bytes.end());
        // The map name is the output name up to its first dot: "prog.abs" and plain "prog" both
        // give "prog.m51".
        run.map = kiv::test::ReadFileIfThere(outputName.substr(0, outputName.find('.')) + ".m51");
    }
    return run;
}

// Pairs come in record order, neither sorted nor merged, so an address written twice appears
// twice. A reader error ends the walk and returns what was gathered so far; a content record that
// doesn't parse is skipped.
std::vector<std::pair<uint16_t, uint8_t>> CodeBytes(const Bytes& absolute) {
    std::vector<std::pair<uint16_t, uint8_t>> out;
    omf51::RecordReader reader(absolute);
    omf51::Record rec;
    while (!reader.atEnd() && !reader.next(rec)) {
        if (rec.type != omf51::kContent) continue;
        omf51::Content c;
        if (omf51::parse(rec, c)) continue;
        for (size_t i = 0; i < c.data.size(); ++i)
            out.emplace_back(static_cast<uint16_t>(c.offset + i), c.data[i]);
    }
    return out;
}

std::string ToIntelHex(const Bytes& absolute) {
    // Sorts the bytes by address, and the last one written to an address wins.
    std::map<uint32_t, uint8_t> image;
    for (auto [address, byte] : CodeBytes(absolute))
        image[address] = byte;
    std::string out;
    auto line = [&](uint32_t address, const std::vector<uint8_t>& data) {
        // Starts with the length and both address bytes; the record type 00 adds nothing. For 02
        // 00 10 at 0100H the sum is 3 + 1 + 0 + 12H = 16H, so the line ends in EA.
        uint8_t sum = static_cast<uint8_t>(data.size() + (address >> 8) + (address & 0xFF));
        char buf[24];
        std::snprintf(buf, sizeof buf, ":%02X%04X00", static_cast<unsigned>(data.size()), address);
        out += buf;
        for (uint8_t b : data) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            out += buf;
            sum = static_cast<uint8_t>(sum + b);
        }
        std::snprintf(buf, sizeof buf, "%02X\n", static_cast<uint8_t>(-sum));
        out += buf;
    };
    std::vector<uint8_t> run;
    uint32_t runStart = 0;
    for (auto [address, byte] : image) {
        // A line ends at a gap in the addresses or at 16 bytes. Twenty bytes in a row from 0
        // become a line of 16 at 0000H and one of 4 at 0010H, the latter written after the loop.
        if (!run.empty() && (address != runStart + run.size() || run.size() == 16)) {
            line(runStart, run);
            run.clear();
        }
        if (run.empty()) runStart = address;
        run.push_back(byte);
    }
    if (!run.empty()) line(runStart, run);
    out += ":00000001FF\n";
    return out;
}

// argv must hold at least the program name. The result is -1 when the pipe or the spawn fails, and
// also when a signal ended the child; output is set only once a child has run.
int RunProgram(const std::vector<std::string>& argv, std::string* output, const std::string& input) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    // Error output goes into the same pipe, so the captured text holds both streams.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent keeps its own write end open, the read loop below would never see the end
    // of the data.
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads to the end before waiting: a child that fills the pipe blocks until someone reads, and
    // waitpid would then never return.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qlktest
