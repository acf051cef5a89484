/*
 * Reads, checks and writes driver install files. ParseInstallFile first splits the bytes into
 * lines and finds the terminating one, then verifies the header and the integrity code, and only
 * after that turns the lines into a DriverEntry and a list of files to copy. BuildInstallFile
 * produces the same layout, and both rely on IntegrityCode over exactly the bytes before the
 * terminating line, so a change to the folding makes existing install files fail. Names and keys
 * are checked in the form in which they will later be stored.
 */
#include "plugins/drivermanager/InstallFile.h"

#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"

#include <cstdio>

namespace kiv::setupdesk {

namespace {

// The fold's fixed key table.
constexpr std::array<std::uint8_t, 32> kFoldKey = {
    0x4B, 0x69, 0x76, 0x6F, 0x72, 0x61, 0x2D, 0x38, 0x30, 0x35, 0x31, 0xD7, 0x3E, 0x91, 0x5A, 0xC4,
    0x27, 0xE8, 0x6D, 0x13, 0xB2, 0x7F, 0x05, 0x9C, 0x46, 0xFA, 0x21, 0x8E, 0x63, 0xD0, 0x1B, 0xA9};

// The count is taken modulo 8, and 0 is handled apart. The shift works on a promoted int, so the
// cast is what drops the bits above the eighth.
std::uint8_t Rotl(std::uint8_t v, unsigned n) {
    n &= 7;
    return n ? std::uint8_t((v << n) | (v >> (8 - n))) : v;
}

// Mixes one 32-byte block into the state: each byte is keyed and rotated by
// its position, then two passes carry every byte into all the others.
void FoldBlock(std::array<std::uint8_t, 32>& state, const std::uint8_t* block) {
    // The rotation runs from 1 to 7 and starts over: byte 0 turns by 1, byte 6 by 7, byte 7 by 1
    // again.
    for (unsigned i = 0; i < 32; ++i)
        state[i] ^= Rotl(std::uint8_t(block[i] ^ kFoldKey[i]), i % 7 + 1);
    // In the first pass a change in byte 10 can spread only upwards, to bytes 10 to 31; the second
    // pass starts from the new byte 31 and so brings it to bytes 0 to 9. The pass number also
    // shifts the key position.
    for (int pass = 0; pass < 2; ++pass) {
        std::uint8_t carry = state[31];
        for (unsigned i = 0; i < 32; ++i) {
            std::uint8_t v = std::uint8_t(state[i] + Rotl(carry, 3) + kFoldKey[(i + 7 + pass) % 32]);
            state[i] = std::uint8_t(v * 5 + 1) ^ Rotl(v, 5);
            carry = state[i];
        }
    }
}

// The loop variable must be unsigned: GBK bytes from 0x80 up would be negative as signed char and
// count as control characters.
bool HasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Always returns false, so a check can set the reason and leave in one statement.
bool Fail(std::string* why, std::string_view text) {
    if (why) *why = text;
    return false;
}

// A detail line or type heading becomes a key of "drive.ini" of its own.
bool UsableAsKey(std::string_view key) {
    // An '=' would end the key early, and a named key such as "Version" would be read back as that
    // field instead of a line of its own.
    return !key.empty() && key.find('=') == std::string_view::npos && key.front() != ';' &&
           key.front() != '[' && !IsNamedKey(key) && !HasControl(key);
}

} // namespace

std::string IntegrityCode(std::string_view covered) {
    // The key table is the starting state as well, so even empty input gives a definite code: it
    // folds one block holding just the padding.
    std::array<std::uint8_t, 32> state = kFoldKey;
    const auto* data = reinterpret_cast<const std::uint8_t*>(covered.data());
    std::size_t whole = covered.size() / 32;
    for (std::size_t b = 0; b < whole; ++b)
        FoldBlock(state, data + b * 32);
    // The tail, padded: 0x80, zeros, and the length in the last eight bytes
    // (a tail too long for the length gets a block of its own).
    std::array<std::uint8_t, 64> tail{};
    std::size_t rest = covered.size() - whole * 32;
    for (std::size_t i = 0; i < rest; ++i)
        tail[i] = data[whole * 32 + i];
    tail[rest] = 0x80;
    // The tail needs its rest bytes, the 0x80 and eight length bytes: 23 left over make 23 + 9 =
    // 32 and fit one block, 24 make 33 and need two.
    std::size_t blocks = rest + 1 + 8 <= 32 ? 1 : 2;
    std::uint64_t length = covered.size();
    // The length counts bytes and is stored with its lowest byte last: for 300 (0x012C) the block
    // ends in 01 2C.
    for (int i = 0; i < 8; ++i)
        tail[blocks * 32 - 1 - i] = std::uint8_t(length >> (8 * i));
    for (std::size_t b = 0; b < blocks; ++b)
        FoldBlock(state, tail.data() + b * 32);
    FoldBlock(state, kFoldKey.data());
    std::string code;
    char hex[3];
    // Ten output bytes of two digits each, made from state bytes 0 and 1, 3 and 4, up to 27 and
    // 28.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", unsigned(state[i * 3] ^ state[i * 3 + 1]));
        code += hex;
    }
    return code;
}

bool IsInstallableFileName(std::string_view name) {
    // A ".." is refused anywhere in the name, so "a..b" fails too.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    if (HasControl(name)) return false;
    // Checked as stored, since "setupdesk.dll" would otherwise pass and then land on
    // "Setupdesk.so".
    std::string stored = MapFixedFileName(name);
    if (stored.empty()) return false;
    static const char* const kSystemFiles[] = {
        "kivora",       "qas",          "qlk",          "kiv-emulator", "kiv-driverinf", "KivDriver.so",
        "Setupdesk.so", "Prefpanel.so", "Symscope.so",  "Haltlist.so",  "Scaffold.so",   "KivEnvironment.so",
        "Symparse.so",  "KivReg.so",    "KivOutput.so", "Pinwire.so",   "Tuckbox.so",    "Dockwell.so",
        "drive.ini"};
    for (const char* f : kSystemFiles)
        if (GbkEqualNoCase(stored, f)) return false;
    // This rule covers "lib" names only when they are stored as ".so"; "libx.txt" is not stopped
    // by it.
    if (stored.size() >= 3 && GbkEqualNoCase(std::string_view(stored).substr(0, 3), "lib") &&
        HasExtension(stored, ".so"))
        return false;
    return true;
}

bool ParseInstallFile(std::string_view bytes, InstallFile& out, std::string* why) {
    // Cleared at once and filled step by step, so after a false return out may hold part of an
    // entry and must not be used.
    out = {};
    if (bytes.size() > kMaxInstallFileSize) return Fail(why, "file too large");
    std::vector<std::string_view> lines;
    std::size_t terminator = std::string_view::npos; // line index of "*...*"
    std::size_t covered = 0;                         // bytes before the terminating line
    for (std::size_t pos = 0; pos < bytes.size() && terminator == std::string_view::npos;) {
        std::size_t end = bytes.find("\r\n", pos);
        std::string_view line =
            bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (line.size() > kMaxInstallLine) return Fail(why, "line too long");
        // The line was cut at the first CR LF, so a CR or LF still inside it stands alone.
        if (line.find('\r') != std::string_view::npos || line.find('\n') != std::string_view::npos)
            return Fail(why, "line not ended by CR LF");
        if (lines.size() >= 8 && !line.empty() && line.front() == '*') {
            terminator = lines.size();
            covered = pos;
        }
        lines.push_back(line);
        // The last line may lack its CR LF. If the bytes do end with one, the loop stops by itself
        // and adds no empty line.
        if (end == std::string_view::npos) break;
        pos = end + 2;
    }
    if (lines.size() < 8 || (terminator == std::string_view::npos && lines.size() == 8))
        return Fail(why, "missing line");
    if (!GbkEqualNoCase(lines[0], kInstallHeader)) return Fail(why, "wrong header");
    if (terminator == std::string_view::npos) return Fail(why, "no terminating line");
    // An exact comparison: lower-case digits or blanks after the closing '*' fail.
    if (lines[terminator] != "*" + IntegrityCode(bytes.substr(0, covered)) + "*")
        return Fail(why, "integrity code mismatch");

    DriverEntry& e = out.entry;
    e.descript = lines[1];
    std::string library(TrimSpacesAndTabs(lines[2]));
    e.version = lines[3];
    e.copyright = lines[4];
    e.libVersion = lines[5];
    e.libReleaseTime = lines[6];

    if (!IsInstallableFileName(library)) return Fail(why, "bad driver library name");
    // Mapping first lets both ".dll" and ".so" through.
    if (!HasExtension(MapFixedFileName(library), ".so")) return Fail(why, "driver library is not a .dll");
    // "TQ38UX.dll" gives "TQ38UX", the name by which the entry is later found in the list.
    e.name = ReplaceExtension(library, "");
    if (e.name.empty() || e.name.size() > kMaxDriverName) return Fail(why, "driver name empty or too long");
    out.files.push_back(library);

    std::string_view typeLine = lines[7];
    if (!typeLine.empty()) {
        // Split at the first colon: "Heading:A,B" gives the heading "Heading" and the types A and
        // B, and further colons stay in the types. A heading without types is accepted.
        std::size_t colon = typeLine.find(':');
        if (colon == std::string_view::npos) return Fail(why, "type line without ':'");
        e.typeName = TrimSpacesAndTabs(typeLine.substr(0, colon));
        e.types = SplitTypeList(typeLine.substr(colon + 1));
        if (!e.types.empty() && e.typeName.empty()) return Fail(why, "types without a heading");
        if (!e.typeName.empty() && !UsableAsKey(e.typeName)) return Fail(why, "unusable type heading");
    }

    for (std::size_t i = 8; i < terminator; ++i) {
        std::string_view line = lines[i];
        // Only the first comma separates: "X1.dll,Board, rev 2" gives the file "X1.dll" and the
        // detail "Board, rev 2". Without a comma the whole line is the file name, and an empty
        // line adds nothing.
        std::size_t comma = line.find(',');
        std::string_view file = TrimSpacesAndTabs(line.substr(0, comma));
        std::string_view detail =
            comma == std::string_view::npos ? std::string_view{} : TrimSpacesAndTabs(line.substr(comma + 1));
        if (!file.empty()) {
            if (!IsInstallableFileName(file)) return Fail(why, "bad file name");
            bool listed = false;
            // Compared as stored, so "a.dll" and "A.so" are one file. A repeat, including one of
            // the driver library, is skipped rather than refused.
            for (const std::string& f : out.files)
                listed = listed || GbkEqualNoCase(MapFixedFileName(f), MapFixedFileName(file));
            if (!listed) out.files.emplace_back(file);
        }
        if (!detail.empty()) {
            // A detail equal to the type heading would be read back from "drive.ini" as the type
            // list.
            if (!UsableAsKey(detail) || GbkEqualNoCase(detail, e.typeName))
                return Fail(why, "unusable detail line");
            // A repeated detail is refused because reading the list back keeps it once, so the
            // entry would change.
            for (const std::string& d : e.details)
                if (GbkEqualNoCase(d, detail)) return Fail(why, "repeated detail line");
            e.details.emplace_back(detail);
        }
    }
    // Whatever else "drive.ini" could not hold is a format problem too.
    std::string text;
    // A trial run: the text is thrown away and only the success counts.
    if (!BuildDriveIni({}, {e}, text)) return Fail(why, "entry cannot be stored");
    return true;
}

// Lines are written as given, without checks. The caller must keep line breaks out of them and
// must not start a file line with '*', which ParseInstallFile would take for the end.
std::string BuildInstallFile(const InstallFileContent& c) {
    std::string text;
    for (std::string_view line :
         {std::string_view(kInstallHeader), std::string_view(c.description), std::string_view(c.library),
          std::string_view(c.version), std::string_view(c.copyright), std::string_view(c.libVersion),
          std::string_view(c.libReleaseTime), std::string_view(c.typeLine)}) {
        text += line;
        text += "\r\n";
    }
    for (const std::string& line : c.fileLines) {
        text += line;
        text += "\r\n";
    }
    // The code is computed before anything is appended, so it covers the text up to and including
    // the last CR LF, just as the parser's covered does.
    text += "*" + IntegrityCode(text) + "*\r\n";
    return text;
}

} // namespace kiv::setupdesk
