// Damaged objects and libraries: truncated and bit-flipped copies must give a
// reported error or a link, never a crash, a hang or a read out of bounds.
#include "tools/linker/tests/LinkTestSupport.h"

#include <gtest/gtest.h>

using namespace qlktest;

namespace {

// A link of this module succeeds only together with Library(), because the call in segment 1
// refers to UTILFN, which the UTIL member publishes. It mixes absolute, relocatable, external,
// debug and fixup records so that damage reaches many kinds of record.
Bytes Main() {
    omf51::DebugItems locals;
    locals.itemType = omf51::kDebugLocals;
    locals.symbols.push_back({1, omf51::kCode, 0, "START"});
    omf51::DebugItems lines;
    lines.itemType = omf51::kDebugLines;
    lines.lines.push_back({1, 0, 3});
    // Sizes and fixup locations have to agree with the bytes below. The absolute part holds a
    // 3-byte jump with its operand at 1. Segment 1 holds a 3-byte call with its operand at 1 and a
    // 2-byte SETB at offset 3 with its operand at 4, which makes 5 bytes. External index 0 is
    // UTILFN, the first one added.
    return ObjectBuilder("MAIN")
        .Absolute(omf51::kCode, 0, 3)
        .Segment(1, omf51::kCode, omf51::kRelUnit, 5, "?PR?MAIN")
        .Segment(2, omf51::kData, omf51::kRelBitAddressable, 1, "?BA?MAIN")
        .External("UTILFN", omf51::kCode)
        .Public("START", 1, omf51::kCode, 0)
        .Record(omf51::encode(omf51::ScopeDefinition{omf51::kScopeModuleBegin, "MAIN"}))
        .Record(omf51::encode(locals))
        .Content(0, 0, {0x02, 0x00, 0x00}, {Fix(1, omf51::kFixWord, omf51::kBlockValue, 1, 0)})
        .Content(1, 0, {0x12, 0x00, 0x00, 0xD2, 0x00},
                 {Fix(1, omf51::kFixWord, omf51::kBlockExternal, 0, 0), Fix(4, omf51::kFixConv, 1, 2, 3)})
        .Record(omf51::encode(lines))
        .Build();
}

Bytes Library() {
    Bytes util = ObjectBuilder("UTIL")
                     .Segment(1, omf51::kCode, omf51::kRelUnit, 2, "?PR?UTIL")
                     .Public("UTILFN", 1, omf51::kCode, 0)
                     .Content(1, 0, {0x80, 0xFE}, {Fix(1, omf51::kFixRelative, 1, 1, 0xFFFF)})
                     .Build();
    // Nothing in Main() refers to OTHERX, so the link has no need of this member, and damage
    // inside it can leave the link successful.
    Bytes other = ObjectBuilder("OTHER")
                      .Segment(1, omf51::kXData, omf51::kRelUnit, 4, "?XD?OTHER")
                      .Public("OTHERX", 1, omf51::kXData, 0)
                      .Build();
    return BuildLibrary({{other, "OTHER", {"OTHERX"}}, {util, "UTIL", {"UTILFN"}}});
}

// Flips one bit of a record's contents and makes its checksum right again, so
// the damage reaches the record's fields.
std::vector<Bytes> FlipsWithGoodChecksums(const Bytes& file) {
    // The input has to be an undamaged file, since the walk ends at the first record the reader
    // rejects and later records would yield no copies.
    std::vector<Bytes> out;
    omf51::RecordReader reader(file);
    omf51::Record rec;
    while (!reader.atEnd() && !reader.next(rec)) {
        // Contents start after the type byte and two length bytes, and the checksum follows them.
        // A record at offset 10 with 5 content bytes gives first 13 and last 18, the checksum's
        // own index. The length bytes are left alone, so the record boundaries stay where they
        // were.
        size_t first = rec.offset + 3, last = rec.offset + 3 + rec.contents.size();
        for (size_t i = first; i < last; ++i) {
            for (int bit : {0, 1, 4, 7}) {
                Bytes copy = file;
                copy[i] ^= static_cast<uint8_t>(1u << bit);
                // The bytes of a record including its checksum add up to 0 modulo 256. If type,
                // length and contents sum to 3CH, the stored byte becomes C4H.
                uint8_t sum = 0;
                for (size_t k = rec.offset; k < last; ++k)
                    sum = static_cast<uint8_t>(sum + copy[k]);
                copy[last] = static_cast<uint8_t>(-sum);
                out.push_back(std::move(copy));
            }
        }
    }
    return out;
}

// Both signs are required: a failing exit code without a "***" message would leave the user
// without a reason. The linker runs inside the test process, so a crash ends the whole test
// program rather than showing up here.
void ExpectReported(const LinkRun& run, const std::string& what) {
    EXPECT_NE(run.exitCode, 0) << what;
    EXPECT_NE(run.console.find("***"), std::string::npos) << what;
}

TEST(LinkerFuzz, TruncatedObjectsAndLibrariesAreReported) {
    ScratchFolder folder;
    Bytes main = Main(), library = Library();
    folder.Write("util.lib", library);
    // Starts with an empty file and stops one byte short of the full one. Cuts that fall exactly
    // between two records count as well, because the module end record is then gone.
    for (size_t n = 0; n < main.size(); ++n) {
        folder.Write("main.obj", Bytes(main.begin(), main.begin() + static_cast<long>(n)));
        ExpectReported(RunLinker({"main.obj,util.lib", "TO", "prog"}), "object cut at " + std::to_string(n));
    }
    // The object has to be whole again, or its own error would hide how the cut libraries are
    // handled.
    folder.Write("main.obj", main);
    for (size_t n = 0; n < library.size(); ++n) {
        folder.Write("util.lib", Bytes(library.begin(), library.begin() + static_cast<long>(n)));
        ExpectReported(RunLinker({"main.obj,util.lib", "TO", "prog"}), "library cut at " + std::to_string(n));
    }
    folder.Write("util.lib", library);
    // The undamaged pair must link, otherwise the failures above would not show that the cuts
    // caused them.
    LinkRun whole = RunLinker({"main.obj,util.lib", "TO", "prog"});
    EXPECT_EQ(whole.exitCode, 0) << whole.console;
}

TEST(LinkerFuzz, FlippedBitsAreCaughtByTheChecksum) {
    ScratchFolder folder;
    Bytes main = Main(), library = Library();
    folder.Write("util.lib", library);
    // One flipped bit changes the byte by a power of two from 1 to 128, so the sum modulo 256
    // can't stay the same.
    for (size_t i = 0; i < main.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes copy = main;
            copy[i] ^= static_cast<uint8_t>(1u << bit);
            folder.Write("main.obj", copy);
            ExpectReported(RunLinker({"main.obj,util.lib", "TO", "prog"}),
                           "object byte " + std::to_string(i) + " bit " + std::to_string(bit));
        }
    }
    folder.Write("main.obj", main);
    for (size_t i = 0; i < library.size(); ++i) {
        for (int bit : {0, 3, 7}) {
            Bytes copy = library;
            copy[i] ^= static_cast<uint8_t>(1u << bit);
            folder.Write("util.lib", copy);
            LinkRun run = RunLinker({"main.obj,util.lib", "TO", "prog"});
            // A flip inside a module the link never reads goes unnoticed; anything else is reported.
            if (run.exitCode == 0) continue;
            EXPECT_NE(run.console.find("***"), std::string::npos);
        }
    }
}

TEST(LinkerFuzz, DamagedFieldsBehindGoodChecksumsNeverCrash) {
    ScratchFolder folder;
    Bytes main = Main(), library = Library();
    folder.Write("util.lib", library);
    // A flipped field may still hold a legal value, so both a link and an error are accepted. What
    // counts is that the run returns and that a failure carries a message.
    for (const Bytes& copy : FlipsWithGoodChecksums(main)) {
        folder.Write("main.obj", copy);
        LinkRun run = RunLinker({"main.obj,util.lib", "TO", "prog"});
        if (run.exitCode != 0) {
            EXPECT_NE(run.console.find("***"), std::string::npos);
        }
    }
    folder.Write("main.obj", main);
    for (const Bytes& copy : FlipsWithGoodChecksums(library)) {
        folder.Write("util.lib", copy);
        LinkRun run = RunLinker({"main.obj,util.lib", "TO", "prog"});
        if (run.exitCode != 0) {
            EXPECT_NE(run.console.find("***"), std::string::npos);
        }
    }
}

} // namespace
