/*
 * Reads a project description in text form and carries its settings and source files over into a
 * CKeilProjectItem. ConvertProject drives it: the text is loaded into m_Text and its header
 * checked, one pass notes where each option block starts, and then the project, file and group
 * steps look up their blocks and pass the lines to the Do... methods. Readers work on a position
 * in m_Text and report failure by returning false, which mostly leaves the old setting in place. A
 * file's final settings are its own merged with those of its group, so the group records must be
 * filled before its files are handled.
 */
#include "builder/ConvertKeilProject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/AtomicFile.h"
#include "platform/core/Gbk.h"
#include "platform/core/Paths.h"
#include "platform/core/RadixNumber.h"
#include "shared/PathHelpers.h"

namespace {

constexpr std::string_view kHeaderLine1 = "### uVision2 Project, (C) Keil Software";
constexpr std::string_view kHeaderLine2 = "### Do not modify !";

// Keyword codes; the table is looked up ignoring case.
enum Keyword : int {
    // Starts at 1 because ReadSection returns 0 for a word that is no keyword. The order carries
    // meaning twice: it must match kKeywords entry by entry, and ReadBlock picks a handler by
    // comparing ranges of these codes, so a new keyword has to go inside the run of its own kind.
    KW_AX51SET = 1,
    KW_AX51RST,
    KW_INCA5,
    KW_AX51MSC,
    KW_AX51FL,
    KW_C51DEF,
    KW_C51UDF,
    KW_INCC5,
    KW_C51MSC,
    KW_C51FL,
    KW_T51FL,
    KW_MODEL5,
    KW_ROMSZ5,
    KW_RTOS5,
    KW_OCM51,
    KW_OCR51,
    KW_CBANKS5,
    KW_RCB51,
    KW_LX51FL,
    KW_LX51COB,
    KW_LX51XDB,
    KW_LX51COS,
    KW_LX51XDS,
    KW_LX51PDB,
    KW_LX51PRC,
    KW_LX51BIB,
    KW_LX51BIS,
    KW_LX51DAB,
    KW_LX51DAS,
    KW_LX51IDB,
    KW_LX51IDS,
    KW_LX51STK,
    KW_OUTNAME,
    KW_ENDOPT,
    KW_BANKNO,
    KW_INCBLD,
    KW_GENASM,
};

constexpr const char* kKeywords[] = {
    "AX51SET", "AX51RST", "INCA5",   "AX51MSC", "AX51FL",  "C51DEF",  "C51UDF",  "INCC5",
    "C51MSC",  "C51FL",   "T51FL",   "MODEL5",  "ROMSZ5",  "RTOS5",   "OCM51",   "OCR51",
    "CBANKS5", "RCB51",   "LX51FL",  "LX51COB", "LX51XDB", "LX51COS", "LX51XDS", "LX51PDB",
    "LX51PRC", "LX51BIB", "LX51BIS", "LX51DAB", "LX51DAS", "LX51IDB", "LX51IDS", "LX51STK",
    "OutName", "EndOpt",  "BankNo",  "IncBld",  "GenAsm",
};
// Compares the counts only. Two names swapped in the table would pass here and send their values
// to each other's fields.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == KW_GENASM);

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Bytes from 0x80 up count as word characters so that Chinese text in GBK is not cut at its lead
// bytes. Punctuation is left out, which makes each such character a word of its own in ReadWord.
bool IsInputChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '?' || c >= 0x80;
}

// a + separator + b, or the one that is not empty.
std::string Joined(const std::string& a, const char* separator, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + separator + b;
}

// Prints the low 16 bits with at least four upper-case digits, so 0x800 becomes "0X0800".
std::string Hex4(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0X%04X", static_cast<unsigned>(v & 0xFFFF));
    return buf;
}

// Caps at 255 instead of letting the cast wrap: 300 becomes 255 and not 44. SetCtrlCombine reads
// 255 as "no bank of its own", so such a file takes the bank of its group.
std::uint8_t BankByte(std::uint32_t v) {
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
}

} // namespace

CConvertKeilProject::CConvertKeilProject() = default;
CConvertKeilProject::~CConvertKeilProject() = default;

// ------------------------------------------------------------------ readers

bool CConvertKeilProject::IsLineEnd(std::size_t pos) const {
    // The end of the text counts as a line end, so the last line needs no newline. A CR counts
    // only before LF or at the very end; a lone CR inside a line is read as an ordinary character.
    if (pos >= m_Text.size()) return true;
    const char c = m_Text[pos];
    return c == '\n' || (c == '\r' && (pos + 1 >= m_Text.size() || m_Text[pos + 1] == '\n'));
}

// The result lies beyond pos unless pos is already at the end, which is what lets the line loops
// below terminate.
std::size_t CConvertKeilProject::PtrTotheNexLine(std::size_t pos) const {
    const std::size_t lf = m_Text.find('\n', pos);
    return lf == std::string::npos ? m_Text.size() : lf + 1;
}

void CConvertKeilProject::TrimLeft(std::size_t& pos) const {
    while (pos < m_Text.size() && IsBlank(m_Text[pos]))
        ++pos;
}

// Returns false at the line end and does not step over it, so a value missing from one line is not
// picked up from the next. The word is one of three things: a bracketed text with its brackets, a
// single punctuation character, or a run of word characters.
bool CConvertKeilProject::ReadWord(std::size_t& pos, std::string& word) const {
    word.clear();
    TrimLeft(pos);
    if (IsLineEnd(pos)) return false;
    const char c = m_Text[pos];
    if (c == '(') {
        std::size_t end = pos + 1;
        while (end < m_Text.size() && m_Text[end] != ')' && m_Text[end] != '\n')
            ++end;
        if (end < m_Text.size() && m_Text[end] == ')') ++end;
        word.assign(m_Text, pos, end - pos);
        pos = end;
        return true;
    }
    if (!IsInputChar(static_cast<unsigned char>(c))) {
        word.assign(1, c); // ",", "<", "=", ">", "{", "}" or a character of no word
        ++pos;
        return true;
    }
    const std::size_t start = pos;
    // A run longer than 255 characters is cut there, and the rest comes back as the next word.
    while (pos < m_Text.size() && pos - start < 255 && IsInputChar(static_cast<unsigned char>(m_Text[pos])))
        ++pos;
    word.assign(m_Text, start, pos - start);
    return true;
}

int CConvertKeilProject::ReadSection(const std::string& word) const {
    for (int i = 0; i < KW_GENASM; ++i)
        if (kiv::GbkEqualNoCase(word, kKeywords[i])) return i + 1;
    return 0;
}

// Fails on text without digits and on values above 32 bits, and then leaves value alone. Callers
// rely on that to keep a default they have set beforehand.
bool CConvertKeilProject::GetConstantData(const std::string& text, std::uint32_t& value) {
    const kiv::RadixNumber n = kiv::ScanRadixNumber(kiv::GbkUpperAscii(text), kiv::RadixRules{});
    if (!n.ok || n.digits() == 0 || n.value > 0xFFFFFFFFu) return false;
    value = n.low32;
    return true;
}

bool CConvertKeilProject::Match(std::size_t& pos, char c) const {
    // Works on a copy of the position, so a failed match consumes nothing and the caller can try
    // something else from the same place.
    std::size_t p = pos;
    std::string word;
    if (!ReadWord(p, word) || word.size() != 1 || word[0] != c) return false;
    pos = p;
    return true;
}

bool CConvertKeilProject::GetData(std::size_t& pos, std::uint32_t& value) const {
    std::string word;
    return Match(pos, '=') && ReadWord(pos, word) && GetConstantData(word, value);
}

// Takes the text between the brackets, which may be empty: "()" succeeds and so clears a field,
// while a missing or broken value returns false. Searching for the bracket byte by byte is sound
// in GBK, whose second bytes start at 0x40, above ")".
bool CConvertKeilProject::GetString(std::size_t& pos, std::string& text) const {
    TrimLeft(pos);
    if (pos >= m_Text.size() || m_Text[pos] != '(') return false;
    const std::size_t start = pos + 1;
    std::size_t end = start;
    while (end < m_Text.size() && m_Text[end] != ')') {
        const auto c = static_cast<unsigned char>(m_Text[end]);
        // A line end before ")" fails the value; so does any other control
        // character, which the project file could not hold or a tool line
        // could be split by.
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
        ++end;
    }
    if (end >= m_Text.size()) return false;
    text.assign(m_Text, start, end - start);
    pos = end + 1;
    return true;
}

// ",", then one byte value.
bool CConvertKeilProject::GetByteValue(std::size_t& pos, std::uint32_t& value) const {
    std::string word;
    return Match(pos, ',') && ReadWord(pos, word) && GetConstantData(word, value) && value <= 0xFF;
}

// Two values of four bytes each, least significant first, each byte
// preceded by ",".
bool CConvertKeilProject::GetRange(std::size_t& pos, std::uint32_t& first, std::uint32_t& second) const {
    std::uint32_t out[2] = {0, 0};
    for (std::uint32_t& v : out) {
        for (int i = 0; i < 4; ++i) {
            std::uint32_t byte = 0;
            if (!GetByteValue(pos, byte)) return false;
            // The bytes 0, 32, 0, 0 give 32 << 8 = 0x2000. GetByteValue has already refused
            // anything above 255, so one byte cannot spill into the next.
            v |= byte << (8 * i);
        }
    }
    first = out[0];
    second = out[1];
    return true;
}

// ------------------------------------------------------------ the import

int CConvertKeilProject::ReadProjectToBuff(const char* path) {
    // Emptied first, so a failed load cannot leave the text of an earlier project behind.
    m_Text.clear();
    if (!path || !*path) return 0;
    return kiv::ReadWholeFile(kiv::misc::MemoryPath(path), m_Text) ? 1 : 0;
}

// The two header lines, byte for byte; the line between them may end in
// CR LF or in LF alone.
int CConvertKeilProject::ReadProjectVersion() {
    const std::string_view text = m_Text;
    if (text.substr(0, kHeaderLine1.size()) != kHeaderLine1) return 0;
    std::size_t pos = kHeaderLine1.size();
    if (text.substr(pos, 2) == "\r\n")
        pos += 2;
    else if (text.substr(pos, 1) == "\n")
        pos += 1;
    else
        return 0;
    return text.substr(pos, kHeaderLine2.size()) == kHeaderLine2 ? 1 : 0;
}

// One pass over the lines: the group count and where each option block
// starts (the first block of each number counts).
void CConvertKeilProject::IndexText() {
    m_nGroupCount = 0;
    m_Blocks.clear();
    for (std::size_t line = 0; line < m_Text.size(); line = PtrTotheNexLine(line)) {
        std::size_t pos = line;
        std::string word;
        if (!ReadWord(pos, word)) continue;
        if (word == "Group") {
            ++m_nGroupCount;
        } else if (word == "Options") {
            std::uint32_t n[3];
            bool ok = true;
            for (int i = 0; i < 3 && ok; ++i) {
                // The first number follows "Options" directly and the other two need a comma
                // before them, as in "Options 1,2,0". One bad number drops the whole line from the
                // index.
                ok = (i == 0 || Match(pos, ',')) && ReadWord(pos, word) && GetConstantData(word, n[i]);
            }
            // The stored position is the line after the heading, ready for ReadBlock. emplace does
            // nothing when the key exists, which is what makes the first block of a number win.
            if (ok) m_Blocks.emplace(std::make_tuple(n[0], n[1], n[2]), PtrTotheNexLine(pos));
        }
    }
}

bool CConvertKeilProject::GetOptions(long long a, long long b, long long c, std::size_t& pos) const {
    const auto it = m_Blocks.find({a, b, c});
    if (it == m_Blocks.end()) return false;
    pos = it->second;
    return true;
}

// Returns 0 before touching the item when the file cannot be read or its header does not match.
// The steps afterwards depend on their order: the index supplies block positions and the group
// count, GetProjectCtrl settles the register code that groups fall back on, and GetFiles builds
// the list that GetProjectFilesCtrl works through. Block positions are offsets into m_Text, so the
// text is dropped only after the last step.
int CConvertKeilProject::ConvertProject(const char* uv2Path, CKeilProjectItem* item) {
    if (!item || !ReadProjectToBuff(uv2Path) || !ReadProjectVersion()) {
        m_Text.clear();
        return 0;
    }
    m_pProjectItem = item;
    m_szUv2Folder[0] = 0;
    KivCopyText(m_szUv2Folder, kiv::FolderOf(kiv::MakeAbsolute(kiv::misc::MemoryPath(uv2Path))));
    m_Files.clear();
    m_nFileCount = 0;

    item->EnsureGroups();

    IndexText();
    GetProjectCtrl();
    GetFiles();
    GetProjectFilesCtrl();
    item->GetAsmCtrl()->bMod51 = m_nProjectCode == 0 ? 1 : 0;

    m_Text.clear();
    m_Text.shrink_to_fit();
    m_Files.clear();
    return 1;
}

void CConvertKeilProject::GetProjectCtrl() {
    KivItem* asmCtrl = m_pProjectItem->GetAsmCtrl();
    // The code as it stands, so that a file without one keeps the setting.
    m_nProjectCode = asmCtrl->bMod51 ? 0 : 1;
    std::size_t pos = 0;
    if (!GetOptions(1, 0, 0, pos)) return;
    asmCtrl->bUseSet = 1;
    m_pProjectItem->GetC51Ctrl()->bUseSet = 1;
    ReadBlock(pos, Block::Project, nullptr);
}

// Collects the "File" lines in text order; a line that does not parse is skipped without taking a
// place in m_Files. That place matters later, because index + 1 is the number under which a file's
// option block is looked up.
void CConvertKeilProject::GetFiles() {
    for (std::size_t line = 0; line < m_Text.size(); line = PtrTotheNexLine(line)) {
        std::size_t pos = line;
        std::string word;
        if (!ReadWord(pos, word) || word != "File") continue;
        std::uint32_t group = 0, type = 0;
        if (!ReadWord(pos, word) || !GetConstantData(word, group) || !Match(pos, ',')) continue;
        if (!ReadWord(pos, word) || !GetConstantData(word, type) || !Match(pos, ',')) continue;
        // "<relative path>" and "<file name>", each within the line.
        std::string parts[2];
        bool ok = true;
        for (std::string& part : parts) {
            TrimLeft(pos);
            if (pos >= m_Text.size() || m_Text[pos] != '<') {
                ok = false;
                break;
            }
            const std::size_t start = pos + 1;
            std::size_t end = start;
            while (end < m_Text.size() && m_Text[end] != '>' &&
                   static_cast<unsigned char>(m_Text[end]) >= 0x20)
                ++end;
            if (end >= m_Text.size() || m_Text[end] != '>') {
                ok = false;
                break;
            }
            part.assign(m_Text, start, end - start);
            pos = end + 1;
        }
        if (!ok) continue;
        const std::string path = kiv::misc::CombinePath(m_szUv2Folder, parts[0]);
        // The file name must be present and occur in the full path, so a line whose two parts
        // disagree is passed over.
        if (parts[1].empty() || path.find(kiv::misc::MemoryPath(parts[1])) == std::string::npos) continue;

        Imported file;
        file.group = group;
        file.type = type;
        // A path that KivCopyText reports as failed still keeps its place in the list, so the
        // files behind it keep their numbers, but it is not inserted into the project.
        file.valid = KivCopyText(file.entry.szPath, path);
        if (type == 1) InitKeilC51Ctrl(&file.entry, nullptr);
        if (type == 2) InitKeilAsmCtrl(&file.entry, nullptr);
        // 3 stands for "not set here" and is resolved in SetCtrlCombine through the group and then
        // the project.
        file.code = 3;
        file.include = 1;
        file.entry.bUseSet = 1;
        m_Files.push_back(file);
        ++m_nFileCount;
    }
}

void CConvertKeilProject::GetProjectFilesCtrl() {
    // The files of each group, in file-line order.
    std::map<long long, std::vector<std::size_t>> byGroup;
    // Files whose group number is 0 or above the number of "Group" lines are left out here, so
    // they are neither configured nor inserted.
    for (std::size_t i = 0; i < m_Files.size(); ++i)
        if (m_Files[i].group >= 1 && m_Files[i].group <= m_nGroupCount)
            byGroup[m_Files[i].group].push_back(i);

    std::vector<bool> done(m_Files.size(), false);
    for (auto& [group, files] : byGroup) {
        // m_GroupAsm, m_GroupC51 and m_nGroupCode hold one group at a time, so all files of a
        // group are finished before the next group overwrites them.
        GetGroupCtrl(group);
        for (const std::size_t i : files) {
            if (m_Files[i].type != 1 && m_Files[i].type != 2) continue;
            GetGroupFileCtrl(group, i);
            done[i] = true;
        }
    }

    CKivGroup* model = m_pProjectItem->GetKivGroup();
    if (!model) return;
    // A second pass over the whole list puts the files into the model in the order of their lines
    // and not group by group.
    for (std::size_t i = 0; i < m_Files.size(); ++i) {
        const KivItem& e = m_Files[i].entry;
        if (!done[i] || !m_Files[i].valid || e.bExcludeBuild) continue;
        const int at = model->GetItemIndex(static_cast<unsigned char>(KIV_GROUP_SOURCE));
        if (at < 0) return;
        // Adds behind the last child of the source group: with the heading at index 4 and two
        // children, the new row goes to 4 + 2 + 1 = 7. Both numbers are asked for again each time,
        // as each insertion changes the child count.
        model->InsertItem(at + model->GetItemChildCount(KIV_GROUP_SOURCE) + 1, &e, 1);
    }
}

void CConvertKeilProject::GetGroupCtrl(long long group) {
    // Starts from blank records, so nothing from the group before carries over when this group has
    // no option block.
    m_GroupAsm = KivItem{};
    m_GroupC51 = KivItem{};
    InitKeilAsmCtrl(&m_GroupAsm, nullptr);
    InitKeilC51Ctrl(&m_GroupC51, nullptr);
    m_GroupAsm.bExcludeBuild = m_GroupC51.bExcludeBuild = 1; // the include flags
    m_nGroupCode = 3;
    std::size_t pos = 0;
    if (GetOptions(1, group, 0, pos)) ReadBlock(pos, Block::Group, nullptr);
    // A group without a code of its own takes the project's, so the files below never inherit the
    // placeholder 3 from a group unless the project itself has it.
    if (m_nGroupCode == 3) m_nGroupCode = m_nProjectCode;
}

void CConvertKeilProject::GetGroupFileCtrl(long long group, std::size_t index) {
    Imported& file = m_Files[index];
    std::size_t pos = 0;
    if (GetOptions(1, group, static_cast<long long>(index) + 1, pos))
        ReadBlock(pos, file.type == 1 ? Block::CFile : Block::AsmFile, &file);
    SetCtrlCombine(file);
}

void CConvertKeilProject::SetCtrlCombine(Imported& file) {
    KivItem& e = file.entry;
    const KivItem& g = file.type == 1 ? m_GroupC51 : m_GroupAsm;
    if (file.type == 1) {
        if (e.nOptimize == 2) e.nOptimize = g.nOptimize;
        e.nOptimizeLayer = g.nOptimizeLayer;
        e.nFileType = 2;
    } else {
        if (file.code == 2 || file.code == 3) file.code = m_nGroupCode;
        e.bMod51 = file.code == 0 ? 1 : 0;
        e.nFileType = 1;
    }
    // The group's text comes first and the file's after it, so "A" and "B" become "A B" here and
    // "A,B" in the two lists below. Header folders go the other way round, the file's own before
    // the group's.
    kiv::GbkCopyToField(e.szMisc, Joined(kiv::FieldText(g.szMisc), " ", kiv::FieldText(e.szMisc)));
    kiv::GbkCopyToField(e.szSet, Joined(kiv::FieldText(g.szSet), ",", kiv::FieldText(e.szSet)));
    kiv::GbkCopyToField(e.szReSet, Joined(kiv::FieldText(g.szReSet), ",", kiv::FieldText(e.szReSet)));
    kiv::GbkCopyToField(e.szHeadPath,
                        Joined(kiv::FieldText(e.szHeadPath), ";", kiv::FieldText(g.szHeadPath)));
    if (e.nBankNumb >= 255) e.nBankNumb = g.nBankNumb;
    if (file.include == 2) file.include = g.bExcludeBuild;
    e.bExcludeBuild = file.include == 0 ? 1 : 0;
    e.nCode = KIV_FILE_SOURCE;
    e.nImage = 5;
}

// Reads lines until "EndOpt" or, if that is missing, the end of the text. Words that are no
// keyword, and keywords that do not belong to this kind of block, are skipped without an error.
void CConvertKeilProject::ReadBlock(std::size_t line, Block kind, Imported* file) {
    for (; line < m_Text.size(); line = PtrTotheNexLine(line)) {
        std::size_t pos = line;
        std::string word;
        if (!ReadWord(pos, word)) continue;
        const int code = ReadSection(word);
        if (code == 0) continue;
        if (code == KW_ENDOPT) return;
        switch (kind) {
        case Block::Project:
            // Relies on the codes being grouped in the enum: up to 5 assembler, 6 to 10 C
            // compiler, 11 to 18 target, 19 to 33 linker. Bank and "GenAsm" lines have higher
            // codes and are ignored at project level.
            if (code <= KW_AX51FL)
                DoAsmData(code, pos, m_pProjectItem->GetAsmCtrl(), m_nProjectCode);
            else if (code <= KW_C51FL)
                DoC51Data(code, pos, m_pProjectItem->GetC51Ctrl());
            else if (code <= KW_RCB51)
                DoTargetData(code, pos);
            else if (code <= KW_OUTNAME)
                DoLinkData(code, pos);
            break;
        case Block::Group:
            if (code <= KW_AX51FL)
                DoAsmData(code, pos, &m_GroupAsm, m_nGroupCode);
            else if (code <= KW_C51FL)
                DoC51Data(code, pos, &m_GroupC51);
            else if (code == KW_BANKNO || code == KW_INCBLD)
                DoBankNumber(pos);
            break;
        case Block::AsmFile:
            if (code <= KW_AX51FL)
                DoAsmData(code, pos, &file->entry, file->code);
            else if (code == KW_BANKNO || code == KW_INCBLD) {
                std::uint32_t v = 0;
                if (GetData(pos, v)) file->entry.nBankNumb = BankByte(v);
            }
            break;
        case Block::CFile:
            if (code >= KW_C51DEF && code <= KW_C51FL)
                DoC51Data(code, pos, &file->entry);
            else if (code == KW_BANKNO || code == KW_INCBLD) {
                std::uint32_t v = 0;
                if (GetData(pos, v)) file->entry.nBankNumb = BankByte(v);
            } else if (code == KW_GENASM) {
                std::uint32_t v = 1;
                if (GetData(pos, v) && v == 0) file->entry.bGenerateSrc = 1;
                // Leaves the block at once, so any lines between "GenAsm" and "EndOpt" of a C file
                // are not read.
                return;
            }
            break;
        }
    }
}

void CConvertKeilProject::DoAsmData(int code, std::size_t pos, KivItem* record, int& regCode) {
    std::string text;
    std::uint32_t v = 0;
    switch (code) {
    case KW_AX51SET:
        if (GetString(pos, text)) kiv::GbkCopyToField(record->szSet, text);
        break;
    case KW_AX51RST:
        if (GetString(pos, text)) kiv::GbkCopyToField(record->szReSet, text);
        break;
    case KW_INCA5:
        if (GetString(pos, text)) kiv::GbkCopyToField(record->szHeadPath, text);
        break;
    case KW_AX51MSC:
        if (GetString(pos, text)) kiv::GbkCopyToField(record->szMisc, text);
        break;
    case KW_AX51FL:
        // Takes bits 6 and 7 as the register code: 0x40 gives 1 and 0xC0 gives 3. Code 0 later
        // becomes bMod51 = 1, any other final code 0. regCode is a reference, so the caller
        // decides whether the project, group or file code changes.
        if (GetData(pos, v)) regCode = static_cast<int>((v >> 6) & 3);
        break;
    default:
        break;
    }
}

void CConvertKeilProject::DoC51Data(int code, std::size_t pos, KivItem* record) {
    std::string text;
    std::uint32_t v = 0;
    switch (code) {
    case KW_C51DEF:
        if (GetString(pos, text)) kiv::GbkCopyToField(record->szSet, text);
        break;
    case KW_C51UDF:
        if (GetString(pos, text)) kiv::GbkCopyToField(record->szReSet, text);
        break;
    case KW_INCC5:
        if (GetString(pos, text)) kiv::GbkCopyToField(record->szHeadPath, text);
        break;
    case KW_C51MSC:
        if (GetString(pos, text)) kiv::GbkCopyToField(record->szMisc, text);
        break;
    case KW_C51FL:
        if (GetData(pos, v)) {
            // Two fields are cut from one number. With v = 0x81C000, bits 14 to 17 give 7 and bits
            // 22 and 23 give 2, the value that makes SetCtrlCombine take the group's nOptimize.
            record->nOptimizeLayer = static_cast<std::uint8_t>((v >> 14) & 15);
            record->nOptimize = static_cast<std::uint8_t>((v >> 22) & 3);
        }
        break;
    default:
        break;
    }
}

void CConvertKeilProject::DoTargetData(int code, std::size_t pos) {
    CKeilTargetCtrl* t = m_pProjectItem->GetTargetCtrl();
    std::uint32_t v = 0;
    switch (code) {
    case KW_T51FL:
        if (GetData(pos, v)) t->UseBank = (v & 0x2000) ? 1 : 0;
        break;
    case KW_MODEL5:
        if (GetData(pos, v)) t->RamModal = static_cast<std::int32_t>(v);
        break;
    case KW_ROMSZ5:
        if (GetData(pos, v)) t->ProgramModal = static_cast<std::int32_t>(v);
        break;
    case KW_RTOS5:
        if (GetData(pos, v)) t->Rtos = static_cast<std::int32_t>(v);
        break;
    case KW_OCM51:
    case KW_OCR51:
        DoTargetRange(code, pos);
        break;
    case KW_CBANKS5:
        // More than 64 banks cannot be meant; the shift must stay in range.
        if (GetData(pos, v)) t->BankNumbles = 1 << (std::min<std::uint32_t>(v, 5) + 1);
        break;
    case KW_RCB51:
        DoBankRange(pos);
        break;
    default:
        break;
    }
}

void CConvertKeilProject::DoLinkData(int code, std::size_t pos) {
    CKeilLinkCtrl* l = m_pProjectItem->GetLinkCtrl();
    if (code == KW_LX51FL) {
        std::uint32_t v = 0;
        if (GetData(pos, v)) l->UseTargetLayout = 1;
        return;
    }
    std::string* field = nullptr;
    switch (code) {
    case KW_LX51COB:
        field = &l->CodeRange;
        break;
    case KW_LX51XDB:
        field = &l->XdataRange;
        break;
    case KW_LX51COS:
        field = &l->Code;
        break;
    case KW_LX51XDS:
        field = &l->Xdata;
        break;
    case KW_LX51PDB:
        field = &l->Pdata;
        break;
    case KW_LX51PRC:
        field = &l->Precede;
        break;
    case KW_LX51BIB:
        field = &l->BitBase;
        break;
    case KW_LX51BIS:
        field = &l->Bit;
        break;
    case KW_LX51DAB:
        field = &l->DataBase;
        break;
    case KW_LX51DAS:
        field = &l->Data;
        break;
    case KW_LX51IDB:
        field = &l->IdataBase;
        break;
    case KW_LX51IDS:
        field = &l->Idata;
        break;
    case KW_LX51STK:
        field = &l->Stack;
        break;
    case KW_OUTNAME:
        field = &m_pProjectItem->GetOutPutCtrl()->OutPutName;
        break;
    default:
        return;
    }
    std::string text;
    // Unlike the compiler and assembler texts, a value that cannot be read here empties the field
    // instead of keeping what it held.
    if (!GetString(pos, text)) text.clear();
    *field = text;
}

// "{", three groups "n ,start ,length" separated by ",", "}". Nothing
// changes unless the whole list is there.
void CConvertKeilProject::DoTargetRange(int code, std::size_t pos) {
    // Values gather in local arrays and reach the target record only after the closing brace has
    // matched.
    std::uint32_t start[3], length[3];
    if (!Match(pos, '{')) return;
    for (int i = 0; i < 3; ++i) {
        std::string word;
        std::uint32_t unused = 0;
        if (i > 0 && !Match(pos, ',')) return;
        if (!ReadWord(pos, word) || !GetConstantData(word, unused)) return;
        if (!GetRange(pos, start[i], length[i])) return;
    }
    if (!Match(pos, '}')) return;
    CKeilTargetCtrl* t = m_pProjectItem->GetTargetCtrl();
    std::string* base[3];
    std::string* len[3];
    if (code == KW_OCM51) {
        base[0] = &t->CodeBase1, base[1] = &t->CodeBase2, base[2] = &t->CodeBase3;
        len[0] = &t->CodeLen1, len[1] = &t->CodeLen2, len[2] = &t->CodeLen3;
    } else {
        base[0] = &t->XdataBase1, base[1] = &t->XdataBase2, base[2] = &t->XdataBase3;
        len[0] = &t->XdataLen1, len[1] = &t->XdataLen2, len[2] = &t->XdataLen3;
    }
    for (int i = 0; i < 3; ++i) {
        // A length of 0 marks an unused range, so the base and length texts already in the record
        // stay as they are.
        if (length[i] == 0) continue;
        *base[i] = Hex4(start[i]);
        *len[i] = Hex4(length[i]);
    }
}

// "{", a number, then the start and the end of the bank area.
void CConvertKeilProject::DoBankRange(std::size_t pos) {
    // The number after the brace is checked but not used. Both ends must parse before either field
    // is written.
    std::string word;
    std::uint32_t unused = 0, start = 0, end = 0;
    if (!Match(pos, '{') || !ReadWord(pos, word) || !GetConstantData(word, unused)) return;
    if (!GetRange(pos, start, end)) return;
    CKeilTargetCtrl* t = m_pProjectItem->GetTargetCtrl();
    t->BankBase = static_cast<std::int32_t>(start);
    t->BankEnd = static_cast<std::int32_t>(end);
}

// "BankNo" or "IncBld" of a group: the bank number of both group records.
void CConvertKeilProject::DoBankNumber(std::size_t pos) {
    std::uint32_t v = 0;
    if (!GetData(pos, v)) return;
    // Written to both records because one group may hold C and assembler files, and each kind
    // reads its own record in SetCtrlCombine.
    m_GroupAsm.nBankNumb = m_GroupC51.nBankNumb = BankByte(v);
}
