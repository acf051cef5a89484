/*
 * Assembles small sources in a scratch folder, reads the object file back and checks its records,
 * segments, symbols and fixups. module() parses the object and hands out its first module for
 * checks on content, while records() and types() keep the raw record sequence for checks on order
 * and size. One test gives the object to outside tools instead. The expected offsets follow from
 * 8051 instruction lengths, so adding or reordering a source line shifts the numbers checked after
 * it.
 */
#include "tools/assembler/tests/QasTestSupport.h"

using namespace qastest;

namespace {

std::vector<omf51::Record> records(const std::vector<uint8_t>& object) {
    std::vector<omf51::Record> out;
    omf51::RecordReader r(object);
    omf51::Record rec;
    while (!r.atEnd()) {
        EXPECT_FALSE(r.next(rec));
        if (r.atEnd() && out.size() > 100000) break;
        out.push_back(rec);
    }
    return out;
}

// Puts the record types into one string, so that a single comparison checks their presence, number
// and order. A space follows each type, also the last, and the expected strings need it too.
std::string types(const std::vector<omf51::Record>& recs) {
    std::string s;
    char buf[8];
    for (const auto& r : recs) {
        std::snprintf(buf, sizeof buf, "%02X ", r.type);
        s += buf;
    }
    return s;
}

omf51::Module module(const RunResult& r) {
    std::vector<omf51::Module> mods;
    auto e = omf51::readObjectFile(r.object, mods);
    EXPECT_FALSE(e) << omf51::describe(e.code);
    return mods.empty() ? omf51::Module{} : mods[0];
}

} // namespace

TEST(ObjectWriter, AbsoluteCodeWithoutDebug) {
    Scratch s;
    RunResult r = s.assemble("NOP\nRET\nEND\n");
    ASSERT_TRUE(r.hasObject);
    // One segment definition and one content record stand between header and end. Nothing is
    // relocatable, so there is no fixup record (08), and without DEBUG there are no scope (10),
    // source name (24) or debug (12) records.
    EXPECT_EQ(types(records(r.object)), "02 0E 06 04 ");
    auto m = module(r);
    EXPECT_EQ(m.header.name, "MAIN");
    EXPECT_EQ(m.header.translatorId, 0xFD);
    // Bit n stands for register bank n. Bank 0 counts as used even though the source has no USING.
    EXPECT_EQ(m.end.bankMask, 1);
}

TEST(ObjectWriter, ContentRecordsSplitPast898Bytes) {
    std::string nops;
    for (int i = 0; i < 1000; ++i)
        nops += "NOP\n";
    Scratch s;
    auto m = module(s.assemble(nops + "END\n"));
    // Each NOP is one byte, so 1000 bytes split into 893 and 107, and the second record starts at
    // 893, which is 037DH.
    ASSERT_EQ(m.contents.size(), 2u);
    EXPECT_EQ(m.contents[0].content.data.size(), 893u);
    EXPECT_EQ(m.contents[1].content.offset, 0x037D);
    EXPECT_EQ(m.contents[1].content.data.size(), 107u);

    RunResult r = s.assemble(nops + "END\n", {"DEBUG"});
    m = module(r);
    ASSERT_EQ(m.contents.size(), 6u); // 179 NOPs per record: 5 x 179 + 105
    EXPECT_EQ(m.contents[0].content.data.size(), 179u);
    size_t lines = 0;
    for (const auto& d : m.debugItems)
        lines += d.lines.size();
    EXPECT_EQ(lines, 1000u);
}

TEST(ObjectWriter, SegmentSwitchesAndOrgStartNewRecords) {
    Scratch s;
    auto m = module(s.assemble("P1S SEGMENT CODE\nP2S SEGMENT CODE\nRSEG P1S\nNOP\nRSEG P2S\nNOP\nRSEG "
                               "P1S\nNOP\nCSEG\nNOP\nORG 10H\nNOP\nDS 2\nNOP\nEND\n"));
    // A record holds one unbroken run of bytes in one segment, so each RSEG, CSEG, ORG or DS
    // between two NOPs starts another. P1S and P2S are numbered 1 and 2 as defined; 0 means
    // absolute. The NOP at 10H leaves the counter at 11H, and DS 2 moves it to 13H without writing
    // content.
    ASSERT_EQ(m.contents.size(), 6u);
    EXPECT_EQ(m.contents[0].content.segment, 1);
    EXPECT_EQ(m.contents[1].content.segment, 2);
    EXPECT_EQ(m.contents[2].content.offset, 1); // back in P1S where it stopped
    EXPECT_EQ(m.contents[3].content.segment, 0);
    EXPECT_EQ(m.contents[4].content.offset, 0x10);
    EXPECT_EQ(m.contents[5].content.offset, 0x13); // after the DS
}

TEST(ObjectWriter, LongStatementsAreSplitNotOverrun) {
    // Several long strings in one DB: more than one record's worth of bytes.
    std::string a(250, 'a'), b(250, 'b');
    std::string line = "DB '" + a + "','" + b + "','" + a + "','" + b + "','" + a + "', 1\n";
    Scratch s;
    RunResult r = s.assemble(line + line + "END\n");
    ASSERT_TRUE(r.hasObject) << r.listing;
    auto image = imageBytes(absoluteImage(r.object));
    // Five strings of 250 characters and the final 1 make 1251 bytes per statement. The second
    // statement starts at 1251, so its second string starts at 1501. A byte lost at a record split
    // would shift these positions.
    ASSERT_EQ(image.size(), 2u * 1251u);
    EXPECT_EQ(image[0], 'a');
    EXPECT_EQ(image[1250], 1);
    EXPECT_EQ(image[1251 + 250], 'b');
    for (const auto& rec : records(r.object))
        EXPECT_LE(rec.size(), 1024u);
    // Many relocatable words in one DW: fixups split with their bytes.
    std::string dw = "PROG SEGMENT CODE\nRSEG PROG\nL: DW L";
    for (int i = 0; i < 300; ++i)
        dw += ",L+" + std::to_string(i);
    r = s.assemble(dw.substr(0, 2000) + "\nEND\n");
    ASSERT_TRUE(r.hasObject) << r.listing;
    auto m = module(r);
    // Each of the 301 words names L, a label in a relocatable segment, and needs a fixup. Fixups
    // stay with the content record they patch, so the sum runs over all records.
    size_t fixups = 0;
    for (const auto& c : m.contents)
        fixups += c.fixups.size();
    EXPECT_GT(fixups, 150u);
}

TEST(ObjectWriter, DebugRecordsAndTheirOrder) {
    Scratch s;
    writeFile(s.path("part.inc"), "INCLABEL: NOP\n");
    RunResult r = s.assemble("PROG SEGMENT CODE\nEXTRN CODE(EXT1)\nPUBLIC START\nLIMIT EQU 3\nRSEG "
                             "PROG\nSTART: MOV A,#LIMIT\n$INCLUDE(part.inc)\n"
                             "LOCALL: LCALL EXT1\nUSING 2\nUSING 3\nEND\n",
                             {"DEBUG"});
    ASSERT_TRUE(r.hasObject) << r.listing;
    // Segments, externals and publics come first. Then one scope record (10) opens the module and
    // another closes it, with the source name (24) and three debug records (12) between them.
    // Content (06) and its fixups (08) follow, and the line entries (the last 12) come after the
    // content they describe.
    EXPECT_EQ(types(records(r.object)), "02 0E 18 16 10 24 12 12 12 10 06 08 12 04 ");
    auto m = module(r);
    ASSERT_TRUE(m.sourceName);
    EXPECT_EQ(m.sourceName->name, "MAIN.ASM");
    ASSERT_EQ(m.scopes.size(), 2u);
    EXPECT_EQ(m.scopes[1].blockType, omf51::kScopeModuleEnd);
    ASSERT_EQ(m.debugItems.size(), 4u);
    EXPECT_EQ(m.debugItems[0].itemType, omf51::kDebugSegments);
    EXPECT_EQ(m.debugItems[1].itemType, omf51::kDebugPublics);
    EXPECT_EQ(m.debugItems[1].symbols[0].name, "START");
    EXPECT_EQ(m.debugItems[2].itemType, omf51::kDebugLocals);
    // Locals are sorted by name; in order of definition LIMIT would come first. START is absent
    // because it is listed with the publics. INCLABEL is present although it comes from the
    // included file.
    std::vector<std::string> locals;
    for (const auto& sym : m.debugItems[2].symbols)
        locals.push_back(sym.name);
    EXPECT_EQ(locals, (std::vector<std::string>{"INCLABEL", "LIMIT", "LOCALL"}));
    // Line entries: the main file's instructions only, not the included one.
    const auto& lines = m.debugItems[3].lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].line, 6);
    EXPECT_EQ(lines[1].line, 8);
    EXPECT_EQ(lines[1].offset, 3);
    // 0DH is 1101 in binary: banks 2 and 3 from the USING statements, and bank 0 without one.
    EXPECT_EQ(m.end.bankMask, 0x0D);
    ASSERT_EQ(m.publics.size(), 1u);
    EXPECT_EQ(m.publics[0].segment, 1);
    // LIMIT is a constant, so MOV A needs no fixup. LCALL starts at 3, after the two-byte MOV and
    // the included NOP, and its address word follows the opcode at 4.
    ASSERT_EQ(m.contents[0].fixups.size(), 1u);
    EXPECT_EQ(m.contents[0].fixups[0].type, omf51::kFixWord);
    EXPECT_EQ(m.contents[0].fixups[0].block, omf51::kBlockExternal);
    EXPECT_EQ(m.contents[0].fixups[0].location, 4);
}

TEST(ObjectWriter, TwoModulesAgreeOnPublicsAndExternals) {
    Scratch s;
    RunResult a = s.assemble("NAME MODA\nCODEA SEGMENT CODE\nVARS SEGMENT DATA OVERLAYABLE\nEXTRN "
                             "CODE(PUTS), DATA(BUF)\nPUBLIC MAINLOOP, COUNTER\n"
                             "RSEG VARS\nCOUNTER: DS 1\nRSEG CODEA\nMAINLOOP: MOV DPTR,#MSG\nMOV "
                             "R0,#BUF\nCALL PUTS\nINC COUNTER\nSJMP MAINLOOP\n"
                             "MSG: DB 'HI',0\nEND\n",
                             {}, "moda.asm");
    RunResult b = s.assemble("NAME MODB\nCODEB SEGMENT CODE\nEXTRN CODE(MAINLOOP)\nPUBLIC PUTS, BUF\nBUF "
                             "DATA 30H\nRSEG CODEB\nPUTS: CLR A\nMOVC A,@A+DPTR\n"
                             "JZ DONE\nINC DPTR\nSJMP PUTS\nDONE: RET\nLJMP MAINLOOP\nEND\n",
                             {}, "modb.asm");
    ASSERT_TRUE(a.hasObject) << a.listing;
    ASSERT_TRUE(b.hasObject) << b.listing;
    auto ma = module(a), mb = module(b);
    EXPECT_EQ(ma.header.name, "MODA");
    ASSERT_EQ(ma.segments.size(), 2u);
    EXPECT_TRUE(ma.segments[1].overlayable());
    EXPECT_EQ(ma.segments[1].relocation, omf51::kRelUnit);
    // Externals keep the order of the EXTRN statement. Publics are sorted by name, so COUNTER
    // comes before MAINLOOP although PUBLIC names it second.
    ASSERT_EQ(ma.externals.size(), 2u);
    EXPECT_EQ(ma.externals[0].name, "PUTS");
    EXPECT_EQ(ma.externals[1].type, omf51::kData);
    ASSERT_EQ(ma.publics.size(), 2u);
    EXPECT_EQ(ma.publics[0].name, "COUNTER");
    EXPECT_EQ(ma.publics[0].segment, 2);
    EXPECT_EQ(mb.publics.size(), 2u);
    EXPECT_EQ(mb.publics[0].name, "BUF");
    EXPECT_EQ(mb.publics[0].segment, 0);
    EXPECT_EQ(mb.publics[0].offset, 0x30);
    // MOV DPTR,#MSG (WORD, segment 1), MOV R0,#BUF (BYTE, external 1), LCALL PUTS (WORD, external 0), INC
    // COUNTER (BYTE, segment 2).
    const auto& fx = ma.contents[0].fixups;
    // The five instructions take 3, 2, 3, 2 and 2 bytes, which puts MSG at 12, the offset in the
    // first fixup. INC COUNTER starts at 8, with its address byte at 9. A segment fixup's id is
    // the segment number, an external one's is the index from 0, so id 1 means CODEA in fx[0] but
    // BUF in fx[1]. SJMP is relative within its own segment and needs no fixup.
    ASSERT_EQ(fx.size(), 4u);
    EXPECT_EQ(fx[0].type, omf51::kFixWord);
    EXPECT_EQ(fx[0].id, 1);
    EXPECT_EQ(fx[0].offset, 12);
    EXPECT_EQ(fx[1].block, omf51::kBlockExternal);
    EXPECT_EQ(fx[1].id, 1);
    EXPECT_EQ(fx[2].id, 0);
    EXPECT_EQ(fx[3].location, 9);
    EXPECT_EQ(fx[3].id, 2);
}

TEST(ObjectWriter, SrecordReadsTheObjectAsAs31sImage) {
    // srecord's AOMF reader and as31's HEX writer: two outside tools agree with us.
    if (!kiv::test::HaveTool("srec_cmp") || !kiv::test::HaveTool("as31"))
        GTEST_SKIP() << "srecord or as31 not installed";
    const std::string body = "MOV A,#12H\nLCALL 0123H\nMOV DPTR,#0BEEFH\nCJNE A,#3,$\nSJMP $\n";
    Scratch s;
    RunResult r = s.assemble("ORG 40H\n" + body + "ORG 200H\nDB 1,2,3,4,5,6,7,8,9,10,11,12\nEND\n");
    ASSERT_TRUE(r.hasObject) << r.listing;
    std::string ref = "        .org 40h\n";
    for (const char* l :
         {"mov a,#12h", "lcall 0123h", "mov dptr,#0beefh", "here: cjne a,#3,here", "there: sjmp there"})
        ref += std::string("        ") + l + "\n";
    ref += "        .org 200h\n        .db 1,2,3,4,5,6,7,8,9,10,11,12\n";
    writeFile(s.path("ref.asm"), ref);
    // With && a failure of as31 gives a nonzero status just as a difference found by srec_cmp
    // does. The output of srec_cmp goes to cmp.log, which the failure message shows.
    std::string cmd =
        "cd '" + s.dir().string() +
        "' && as31 ref.asm >/dev/null 2>&1 && srec_cmp MAIN.OBJ -aomf ref.hex -intel >cmp.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFileIfThere(s.path("cmp.log"));
}

// An absolute segment's record covers every address its statements reached,
// also after an ORG below its AT base; the size never wraps.
TEST(ObjectWriter, AbsoluteSegmentCoversWhatItsContentReaches) {
    struct Case {
        const char* source;
        std::vector<std::pair<uint16_t, uint16_t>> segments; // base, size of the CODE entries
    };
    // An entry starts at its base or at the lowest address filled or reserved, whichever is lower,
    // and ends where content or the final counter reached highest. With base 10H, the NOP at 100H
    // ends at 101H, so the size is 101H - 10H = F1H, although ORG 20H went back later. With base
    // 1FFH nothing was placed at the base itself, so the entry is just the two NOPs at 0.
    const Case cases[] = {
        {"CSEG AT 1FFH\nORG 0\nNOP\nNOP\n", {{0, 2}}},
        {"CSEG AT 100H\nDB 1,2,3\nORG 0\nNOP\n", {{0, 0x103}}},
        {"CSEG AT 100H\nDB 1,2,3\nORG 80H\nNOP\nORG 200H\n", {{0x80, 0x180}}},
        {"CSEG AT 10H\nORG 100H\nNOP\nORG 20H\nNOP\n", {{0x10, 0xF1}}},
        {"CSEG AT 100H\nDB 1,2,3\nCSEG AT 0\nNOP\nCSEG AT 100H\nORG 50H\nDS 4\n",
         {{0x100, 3}, {0, 1}, {0x50, 4}}},
        // A later CSEG without AT goes on where the counter stood.
        {"CSEG AT 100H\nNOP\nORG 40H\nNOP\nDSEG AT 30H\nCSEG\nNOP\n", {{0x40, 0xC1}}},
        // As before: from the base up to the counter.
        {"CSEG AT 100H\nDB 1,2,3\nCSEG AT 0\n", {{0x100, 3}}},
        {"CSEG AT 100H\nORG 110H\n", {{0x100, 0x10}}},
    };
    for (const auto& c : cases) {
        Scratch s;
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        ASSERT_TRUE(r.hasObject) << c.source << r.listing;
        std::vector<std::pair<uint16_t, uint16_t>> code;
        for (const auto& seg : module(r).segments)
            if (seg.number == 0 && seg.type() == 0) code.emplace_back(seg.base, seg.size);
        EXPECT_EQ(code, c.segments) << c.source;
    }
}

// A segment name in an expression stands for the segment's start: its fixup
// refers to the segment (block 0) and holds only the constant, however far
// the segment's counter has come where the name stands. ?STACK-1 gives the
// offset FFFFH, so the linker writes the segment's base minus one.
TEST(ObjectWriter, SegmentNameInAnExpressionIsTheSegmentsStart) {
    struct Case {
        const char* what;
        const char* source;
        uint8_t type;    // of the segment name's fixup
        uint16_t offset; // what it holds
    };
    // If the counter were used instead of the start, the first case would hold 1 - 1 = 0, not
    // FFFFH, and VARS+2 after DS 6 would hold 8, not 2. Negative offsets wrap to 16 bits, also in
    // byte fixups.
    const Case cases[] = {
        {"IDATA, after content", "?STACK SEGMENT IDATA\nRSEG ?STACK\nDS 1\nCSEG AT 0\nMOV SP,#?STACK-1\n",
         omf51::kFixByte, 0xFFFF},
        {"IDATA, after more content",
         "?STACK SEGMENT IDATA\nRSEG ?STACK\nDS 4\nCSEG AT 0\nMOV SP,#?STACK-1\n", omf51::kFixByte, 0xFFFF},
        {"IDATA, before content", "?STACK SEGMENT IDATA\nCSEG AT 0\nMOV SP,#?STACK-1\nRSEG ?STACK\nDS 4\n",
         omf51::kFixByte, 0xFFFF},
        {"DATA, plus, after content", "VARS SEGMENT DATA\nRSEG VARS\nDS 6\nCSEG AT 0\nMOV A,VARS+2\n",
         omf51::kFixByte, 0x0002},
        {"DATA, minus, before content", "VARS SEGMENT DATA\nCSEG AT 0\nMOV R0,#VARS-3\nRSEG VARS\nDS 6\n",
         omf51::kFixByte, 0xFFFD},
        {"XDATA, plus, after content", "BUF SEGMENT XDATA\nRSEG BUF\nDS 100H\nCSEG AT 0\nMOV DPTR,#BUF+10H\n",
         omf51::kFixWord, 0x0010},
        {"XDATA, minus, before content", "BUF SEGMENT XDATA\nCSEG AT 0\nMOV DPTR,#BUF-1\nRSEG BUF\nDS 8\n",
         omf51::kFixWord, 0xFFFF},
        {"CODE, inside itself after content", "PROG SEGMENT CODE\nRSEG PROG\nNOP\nNOP\nLJMP PROG+1\n",
         omf51::kFixWord, 0x0001},
        {"CODE, inside itself before content", "PROG SEGMENT CODE\nRSEG PROG\nLJMP PROG-2\nNOP\n",
         omf51::kFixWord, 0xFFFE},
        {"CODE, in a word after content", "TBL SEGMENT CODE\nRSEG TBL\nDB 1,2,3\nCSEG AT 0\nDW TBL+1\n",
         omf51::kFixWord, 0x0001},
        {"CODE, the name alone", "TBL SEGMENT CODE\nRSEG TBL\nDB 1,2,3\nCSEG AT 0\nMOV DPTR,#TBL\n",
         omf51::kFixWord, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        RunResult r = s.assemble(std::string(c.source) + "END\n");
        ASSERT_TRUE(r.hasObject) << r.listing;
        std::vector<omf51::FixupEntry> bySegment;
        for (const auto& content : module(r).contents)
            for (const auto& f : content.fixups)
                if (f.block == omf51::kBlockSegment) bySegment.push_back(f);
        ASSERT_EQ(bySegment.size(), 1u) << r.listing;
        EXPECT_EQ(bySegment[0].id, 1);
        EXPECT_EQ(bySegment[0].type, c.type);
        EXPECT_EQ(bySegment[0].offset, c.offset);
    }
}
