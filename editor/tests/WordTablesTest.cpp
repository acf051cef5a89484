/*
 * Runs word lookups, label and function scans and the mark lists against small hand-made inputs.
 * The fixture fills three word tables before each of its tests, and the scans use them to tell
 * names from reserved words. A scan fills the buffer's label table, on which the definition lookup
 * and the member list then draw, so the refresh flag must be set and the scan run before either is
 * checked.
 */
#include "editor/tests/EngineFixture.h"
#include "platform/core/Gbk.h"

using namespace kiv::editor;

class Words : public EngineTest {
  protected:
    void SetUp() override {
        SetWordTable(host.block.pListTable, WordTableKind::Assembler, {"MOV", "ADD", "NOP", "DB"});
        SetWordTable(host.block.pListTable, WordTableKind::C,
                     {"int", "void", "return", "char", "if", "static"});
        SetWordTable(host.block.pListTable, WordTableKind::Preprocessor, {"define", "include"});
    }
};

TEST_F(Words, ReservedAndPreprocessorWords) {
    buf.SetLanguage(kLanguageAsm);
    EXPECT_TRUE(buf.IsReservedWord("mov"));
    EXPECT_FALSE(buf.IsReservedWord("movx"));
    EXPECT_TRUE(buf.IsPreprocessWord("anything"));
    buf.SetLanguage(kLanguageC);
    EXPECT_TRUE(buf.IsReservedWord("int"));
    EXPECT_FALSE(buf.IsReservedWord("INT"));
    EXPECT_TRUE(buf.IsPreprocessWord("define"));
    EXPECT_FALSE(buf.IsPreprocessWord("int"));
    buf.SetLanguage(kLanguageOther);
    EXPECT_FALSE(buf.IsReservedWord("int"));
    EXPECT_FALSE(buf.IsPreprocessWord("define"));
}

TEST(WordTable, HalvingSearchOverSmallTables) {
    // The stored words leave gaps, so probes fall before, between and after entries, and counts 0
    // to 5 include the empty table. With count 2 the word f must be missed although it sits in the
    // third slot.
    char table[5][16] = {"b", "d", "f", "h", "j"};
    for (int count = 0; count <= 5; ++count)
        for (const char* w : {"a", "b", "c", "d", "e", "f", "h", "j", "k"}) {
            bool expect = false;
            for (int i = 0; i < count; ++i)
                expect |= std::string(table[i]) == w;
            EXPECT_EQ(CEditBuffer::FindWordInTable(w, table[0], count), expect) << count << " " << w;
        }
    EXPECT_FALSE(CEditBuffer::FindWordInTable("bb", table[0], 5));
}

TEST_F(Words, AssemblyLabels) {
    // Four colons here make labels. 1BAD starts with a digit, MOV is a reserved word, and X, C and
    // D stand in quoted text or comments. The result is sorted without regard to case, so lower
    // comes before START.
    Load("START:\tMOV A,#1\n1BAD:\tNOP\nMOV:\tNOP\n\tDB \"X:\"\nA: B:\tNOP ; C:\nlower: /* D: */ NOP",
         kLanguageAsm);
    buf.m_bFuncFlag = true;
    buf.ProduceVarTable("");
    std::vector<std::string> names;
    for (int i = 0; i < buf.GetLabelTable().GetSize(); ++i)
        names.push_back(buf.GetLabelTable().GetAt(i)->m_strName + "@" +
                        std::to_string(buf.GetLabelTable().GetAt(i)->m_nLine));
    EXPECT_EQ(names, (std::vector<std::string>{"A@5", "B@5", "lower@6", "START@1"}));
    EXPECT_EQ(buf.GetDefinition("LOWER"), 6);
    EXPECT_EQ(buf.GetDefinition("start"), 1);
    EXPECT_EQ(buf.GetDefinition("none"), -1);
}

TEST_F(Words, CFunctionDefinitions) {
    // proto and fp end in semicolons and if is a reserved word, which leaves main and name as the
    // two definitions.
    Load("int proto(int a);\nint main(void)\n{\n\treturn 0;\n}\nstatic char\n*name /* c */ (char *s, int n) "
         "{\n}\n"
         "void (*fp)(int);\nif (x) {\n}\n",
         kLanguageC);
    buf.m_bFuncFlag = true;
    buf.ProduceVarTable("");
    ASSERT_EQ(buf.GetLabelTable().GetSize(), 2);
    const CFuncSeekItem* main = buf.GetLabelTable().GetAt(0);
    EXPECT_EQ(main->m_strKind, "int");
    EXPECT_EQ(main->m_strName, "main");
    EXPECT_EQ(main->m_strExtra, "(void)");
    EXPECT_EQ(main->m_nLine, 2);
    const CFuncSeekItem* name = buf.GetLabelTable().GetAt(1);
    EXPECT_EQ(name->m_strName, "name");
    EXPECT_EQ(name->m_strExtra, "(char *s, int n)");
    EXPECT_EQ(name->m_strKind, ""); // a sign stands between char and the name
}

TEST_F(Words, ScansStopWhenTheRefreshFlagIsCleared) {
    Load("A:\tNOP\nB:\tNOP\nC:\tNOP", kLanguageAsm);
    buf.m_bFuncFlag = true;
    int pumps = 0;
    // The fourth pump clears the flag in the middle of the scan, so fewer than three labels may be
    // left. The callback holds pumps by reference and is removed once this scan is over.
    host.onPump = [&] {
        if (++pumps == 4) buf.m_bFuncFlag = false; // an edit began
    };
    buf.ProduceVarTable("");
    EXPECT_LT(buf.GetLabelTable().GetSize(), 3);
    host.onPump = nullptr;
    buf.m_bFuncFlag = true;
    host.waiting.push_back(PumpResult::Close);
    buf.ProduceVarTable("");
    EXPECT_EQ(buf.GetLabelTable().GetSize(), 0); // a close request ends the scan
}

TEST_F(Words, ListMemberWords) {
    Load("LOOP:\tNOP\nalpha:\tNOP", kLanguageAsm);
    buf.m_bFuncFlag = true;
    buf.ProduceVarTable("");
    host.block.pDebugOption->ShowListMember = 1;
    host.block.pDebugOption->ShowListMemberStye = 1;
    EXPECT_EQ(buf.BuildListMemberWords(false)->GetSize(), 2);
    host.block.pDebugOption->ShowListMemberStye = 2;
    CFuncSeekItems* list = buf.BuildListMemberWords(false);
    // Two labels, the four assembler words from the fixture and 108 templates, which carry line
    // -2, make 114 entries.
    EXPECT_EQ(list->GetSize(), 2 + 4 + 108);
    for (int i = 1; i < list->GetSize(); ++i)
        EXPECT_LE(kiv::GbkCompareNoCase(list->GetAt(i - 1)->m_strName, list->GetAt(i)->m_strName), 0) << i;
    int templates = 0;
    for (int i = 0; i < list->GetSize(); ++i)
        templates += list->GetAt(i)->m_nLine == -2;
    EXPECT_EQ(templates, 108);
    EXPECT_EQ(buf.BuildListMemberWords(true)->GetSize(), 2);
    host.block.pDebugOption->ShowListMember = 0;
    EXPECT_EQ(buf.BuildListMemberWords(false)->GetSize(), 0);
}

TEST(MarkLists, OrderedInsertion) {
    CBookMarkItems items;
    std::vector<CBookMarkItem*> kept;
    // The second 5 is refused. A refused item stays with the caller, so the test keeps it and
    // deletes it itself.
    for (int line : {5, 3, 5, 9, 1}) {
        auto* item = new CBookMarkItem;
        item->nLine = line;
        if (!items.OrdAdd(item)) kept.push_back(item);
    }
    ASSERT_EQ(items.GetSize(), 4);
    const int expected[] = {1, 3, 5, 9};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items.GetAt(i)->nLine, expected[i]);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->nLine, 5);
    delete kept[0];
    CBreakPointItem a;
    a.nLine = 4;
    a.nKind = 9;
    a.SetText(std::string(3000, 'x'));
    CBreakPointItem b = a;
    EXPECT_EQ(b.nKind, 9);
    EXPECT_EQ(std::string(b.szText).size(), 2048u);
}

// Two characters whose trail bytes are letters ("\xB0\x41" and "\xB0\x61") are
// two names: sorting and go-to-definition never fold them together.
TEST(WordTables, TwoByteCharactersNeverFoldTheirTrailByte) {
    CFuncSeekItems list;
    list.Add(new CFuncSeekItem("", "\xb0\x41", "", 1));
    // Folding the trail byte 0x61 to 0x41 would make the names equal and give position 0.
    EXPECT_EQ(list.SortedPosition("\xb0\x61"), 1);
    EXPECT_EQ(list.SortedPosition("\xb0\x41"), 0);
    // The literal is split because a hex escape takes in every hex digit after it, so an A written
    // straight after \x41 would become part of the escape.
    EXPECT_EQ(list.SortedPosition("\xb0\x41"
                                  "A"),
              1);
}
