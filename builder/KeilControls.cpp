/*
 * Turns project, target, link and file option records into the text that the assembler, compiler
 * and linker take as controls. Small formatters produce one control or an empty string, and
 * AppendControl drops empty strings, so the larger builders chain optional parts without tracking
 * separators. BuildAsmControls and BuildC51Controls merge project and file options for one run,
 * and BuildBatchText wraps a finished command line in a batch. BuildLinkResponseText collects the
 * link inputs and then appends BuildTargetControls and BuildLinkControls. The functions keep no
 * state between calls; the folder checks and the object lookup read the disk, so their results
 * depend on what exists at that moment.
 */
#include "builder/KeilControls.h"

#include <cctype>
#include <cstdio>

#include "builder/KeilLinkCtrl.h"
#include "builder/KeilTargetCtrl.h"
#include "shared/PathHelpers.h"
#include "platform/core/FileLookup.h"
#include "platform/core/FileSystem.h"
#include "platform/core/Paths.h"

namespace {

// Reads a fixed-size character field that may be filled to its last byte: strnlen stops at size
// when there is no terminator.
std::string Text(const char* s, std::size_t size) {
    return std::string(s, strnlen(s, size));
}

// Reads a hexadecimal number like scanf's "%lX": blanks, an optional 0X,
// then hex digits up to the first other character. False when no digit.
bool ReadHex(const std::string& text, unsigned long& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // The prefix is skipped only when a hex digit follows it. "0x1F" gives 1FH, while "0x" alone
    // is read as the digit 0 and still counts as a number.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    const std::size_t start = i;
    unsigned long v = 0;
    // Stops after 16 digits, the most a 64-bit value holds; further digits are ignored like other
    // trailing text.
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) && i - start < 16) {
        const char c = text[i++];
        v = v * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    // On failure value keeps what the caller put there.
    if (i == start) return false;
    value = v;
    return true;
}

// Builds "base-0XEEEE" with the base as it was typed and the end computed. Base "0x8000" with
// length "0x1000" gives "0x8000-0X8FFF". An empty or unreadable base or length gives "", so that
// FormatRangeList leaves the range out.
std::string Range(const std::string& base, const std::string& length) {
    unsigned long b = 0, l = 0;
    if (base.empty() || !ReadHex(base, b) || !ReadHex(length, l)) return {};
    // A length whose low 16 bits are zero stands for the full 64 KB, so neither 0 nor 10000H makes
    // the subtraction below end before the base.
    const unsigned long size = (l & 0xFFFF) == 0 ? 0x10000 : l;
    unsigned long end = (b & 0xFFFF) + size - 1;
    // Base F000H with length 2000H would end at 10FFFH; the clamp makes it FFFFH and keeps the
    // number at four digits.
    if (end > 0xFFFF) end = 0xFFFF;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0X%04lX", end);
    return base + "-" + buf;
}

} // namespace

void AppendControl(std::string& text, const std::string& value, const char* sep) {
    if (text.empty())
        text = value;
    else if (!value.empty())
        text += std::string(sep) + value;
}

std::string FormatControl(const char* word, const std::string& a, const std::string& b, const char* sep) {
    std::string joined = a;
    AppendControl(joined, b, sep);
    return joined.empty() ? std::string() : std::string(word) + "(" + joined + ")";
}

std::string FormatControlList(const char* word, const std::string& a, const std::string& b,
                              const std::string& c) {
    std::string joined = a;
    AppendControl(joined, b, ",");
    AppendControl(joined, c, ",");
    return joined.empty() ? std::string() : std::string(word) + "(" + joined + ")";
}

std::string FormatOptimize(int level, int emphasis) {
    // Out-of-range values are brought to the defaults before the default test, so level 10 with
    // emphasis 2 also gives "". Level 9 is kept: 9 with emphasis 0 gives "OPTIMIZE(9,SIZE)".
    if (level > 9) level = 8;
    if (emphasis >= 2) emphasis = 1;
    if (level == 8 && emphasis == 1) return {};
    char buf[40];
    std::snprintf(buf, sizeof buf, "OPTIMIZE(%d,%s)", level, emphasis == 0 ? "SIZE" : "SPEED");
    return buf;
}

const char* ModelWord(int index) {
    static const char* const kWords[] = {"SMALL", "COMPACT", "LARGE"};
    return index >= 0 && index < 3 ? kWords[index] : "";
}

std::string ShortFolder(const std::string& folder) {
    if (folder.empty()) return {};
    const std::string path = kiv::misc::MemoryPath(folder);
    return kiv::IsFolder(path) ? path : std::string();
}

std::string BatchText(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::string BatchWord(const std::string& path) {
    const std::string text = BatchText(path);
    // The blank is looked for in the original path, which is enough because doubling '%' adds
    // none. "/a b/50%" becomes "/a b/50%%" inside double quotes, and "/ab" stays bare.
    return path.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

// Starts from the project's options and, when a file is given, adds the file's own set symbols,
// reset symbols, header folder and misc text after or around them. The switches come from the
// file's record if there is one.
std::string BuildAsmControls(const KivItem* project, const CKeilTargetCtrl* target, const KivItem* file,
                             bool forBatch) {
    if (!project) return {};
    // This local name hides the free function, so the :: is needed to reach it. It adds the '%'
    // doubling for batch use in one place for both header folders.
    auto ShortFolder = [forBatch](const std::string& folder) {
        const std::string s = ::ShortFolder(folder);
        return forBatch ? BatchText(s) : s;
    };
    const std::string model = target ? ModelWord(target->RamModal) : "";
    std::string out;
    if (file && file->bDebug) AppendControl(out, "DB", " ");
    // The control is the negative of the option: it is written when bMod51 is clear.
    if (!(file ? file->bMod51 : project->bMod51)) AppendControl(out, "NOMOD51", " ");
    const std::string pSet = Text(project->szSet, sizeof project->szSet);
    const std::string pReset = Text(project->szReSet, sizeof project->szReSet);
    const std::string pHead = ShortFolder(Text(project->szHeadPath, sizeof project->szHeadPath));
    if (file) {
        // With a file, its own bUseSet decides for the project's symbols too; the project's switch
        // is not asked. Model "SMALL", project "A=1" and file "B=2" give "SET(SMALL,A=1,B=2)".
        if (file->bUseSet)
            AppendControl(out, FormatControlList("SET", model, pSet, Text(file->szSet, sizeof file->szSet)),
                          " ");
        if (file->bUseReSet)
            AppendControl(
                out, FormatControlList("RESET", pReset, Text(file->szReSet, sizeof file->szReSet), ""), " ");
        // The file's folder is listed before the project's. A folder that does not exist arrives
        // here as "", so a single remaining one is written without ";".
        AppendControl(
            out,
            FormatControl("INCDIR", ShortFolder(Text(file->szHeadPath, sizeof file->szHeadPath)), pHead, ";"),
            " ");
    } else {
        if (project->bUseSet) AppendControl(out, FormatControlList("SET", model, pSet, ""), " ");
        if (project->bUseReSet) AppendControl(out, FormatControlList("RESET", pReset, "", ""), " ");
        AppendControl(out, FormatControl("INCDIR", pHead, "", ";"), " ");
    }
    // Misc text goes in as typed and last, the file's after the project's; forBatch changes only
    // the folders.
    AppendControl(out, Text(project->szMisc, sizeof project->szMisc), " ");
    if (file) AppendControl(out, Text(file->szMisc, sizeof file->szMisc), " ");
    return out;
}

std::string BuildC51Controls(const KivItem* project, const CKeilTargetCtrl* target, const KivItem* file,
                             bool forBatch) {
    if (!project) return {};
    auto ShortFolder = [forBatch](const std::string& folder) {
        const std::string s = ::ShortFolder(folder);
        return forBatch ? BatchText(s) : s;
    };
    // The switches are taken whole from one record, not merged: with a file, the project's
    // bNoAregs, bDebug and bGenerateSrc have no effect.
    const KivItem* flags = file ? file : project;
    std::string out;
    if (flags->bNoAregs) AppendControl(out, "NOAREGS", " ");
    if (flags->bDebug) AppendControl(out, "DB OE", " ");
    // Index 0 is SMALL and, for the ROM size below, index 2 is LARGE. Both are the C51 compiler's
    // defaults, so they are left unwritten.
    if (target && target->RamModal != 0) AppendControl(out, ModelWord(target->RamModal), " ");
    if (target && target->ProgramModal != 2)
        AppendControl(out, std::string("ROM(") + ModelWord(target->ProgramModal) + ")", " ");
    if (flags->bGenerateSrc) AppendControl(out, "SRC", " ");
    int level = project->nOptimizeLayer, emphasis = project->nOptimize;
    // In a file's record, level 10 and emphasis 2 mean "take the project's", each on its own.
    // Project 8 and 1 with file 9 and 2 give level 9, emphasis 1, hence "OPTIMIZE(9,SPEED)".
    if (file && file->nOptimizeLayer != 10) level = file->nOptimizeLayer;
    if (file && file->nOptimize != 2) emphasis = file->nOptimize;
    AppendControl(out, FormatOptimize(level, emphasis), " ");
    const std::string pSet = Text(project->szSet, sizeof project->szSet);
    const std::string pReset = Text(project->szReSet, sizeof project->szReSet);
    const std::string pHead = ShortFolder(Text(project->szHeadPath, sizeof project->szHeadPath));
    if (file) {
        if (file->bUseSet)
            AppendControl(out, FormatControlList("DEFINE", pSet, Text(file->szSet, sizeof file->szSet), ""),
                          " ");
        if (file->bUseReSet)
            AppendControl(
                out, FormatControlList("UNDEFINE", pReset, Text(file->szReSet, sizeof file->szReSet), ""),
                " ");
        AppendControl(
            out,
            FormatControl("INCDIR", ShortFolder(Text(file->szHeadPath, sizeof file->szHeadPath)), pHead, ";"),
            " ");
    } else {
        AppendControl(out, FormatControlList("DEFINE", pSet, "", ""), " ");
        AppendControl(out, FormatControlList("UNDEFINE", pReset, "", ""), " ");
        AppendControl(out, FormatControl("INCDIR", pHead, "", ";"), " ");
    }
    AppendControl(out, Text(project->szMisc, sizeof project->szMisc), " ");
    if (file) AppendControl(out, Text(file->szMisc, sizeof file->szMisc), " ");
    return out;
}

std::string BuildTargetControls(const CKeilTargetCtrl* target, int toolMode) {
    if (!target) return {};
    static const char* const kRtos[] = {"", "Rtx51Tiny", "Rtx51"};
    // The range check guards the table index. Without an RTOS word the text below begins with a
    // blank, as in " RAMSIZE(128)".
    const char* rtos = toolMode != 0 && target->Rtos >= 0 && target->Rtos < 3 ? kRtos[target->Rtos] : "";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s RAMSIZE(%d)", rtos, int(target->RamSize));
    std::string out = buf;
    if (target->UseBank && toolMode != 0) {
        // The mask keeps each address to four hex digits, also when the stored number is negative:
        // -1 prints as 0XFFFF.
        std::snprintf(buf, sizeof buf, "BankArea(0X%04X, 0X%04X)", unsigned(target->BankBase) & 0xFFFF,
                      unsigned(target->BankEnd) & 0xFFFF);
        out += std::string(" ") + buf;
    }
    return out;
}

std::string FormatRangeList(const CKeilTargetCtrl* target, bool code) {
    if (!target) return {};
    std::string out;
    // Ranges that Range rejects come back empty and leave no stray separator: with only the first
    // and third code ranges usable, the result is those two joined by one blank.
    if (code) {
        AppendControl(out, Range(target->CodeBase1, target->CodeLen1), " ");
        AppendControl(out, Range(target->CodeBase2, target->CodeLen2), " ");
        AppendControl(out, Range(target->CodeBase3, target->CodeLen3), " ");
    } else {
        AppendControl(out, Range(target->XdataBase1, target->XdataLen1), ",");
        AppendControl(out, Range(target->XdataBase2, target->XdataLen2), ",");
        AppendControl(out, Range(target->XdataBase3, target->XdataLen3), ",");
    }
    return out;
}

std::string BuildLinkControls(const CKeilLinkCtrl* link, const CKeilTargetCtrl* target, int toolMode) {
    if (!link) return {};
    std::string out = link->Misc;
    // Chooses where the CODE and XDATA ranges come from: the target's memory layout or the text
    // typed in the link options. The segment lists in link->Code and link->Xdata are appended in
    // both cases.
    const bool layout = link->UseTargetLayout != 0;
    // The system's linker reads no 0X numbers and no "-": the target layout's
    // ranges stay out in tool mode 0.
    const std::string codeRanges =
        layout ? (toolMode != 0 ? FormatRangeList(target, true) : "") : link->CodeRange;
    const std::string xdataRanges =
        layout ? (toolMode != 0 ? FormatRangeList(target, false) : "") : link->XdataRange;
    AppendControl(out, FormatControlList("CODE", codeRanges, link->Code, ""), " ");
    AppendControl(out, FormatControlList("XDATA", xdataRanges, link->Xdata, ""), " ");
    if (toolMode != 0) AppendControl(out, FormatControlList("PDATA", link->Pdata, "", ""), " ");
    AppendControl(out, FormatControlList("BIT", link->BitBase, link->Bit, ""), " ");
    AppendControl(out, FormatControlList("DATA", link->DataBase, link->Data, ""), " ");
    AppendControl(out, FormatControlList("IDATA", link->IdataBase, link->Idata, ""), " ");
    AppendControl(out, FormatControlList("PRECEDE", link->Precede, "", ""), " ");
    AppendControl(out, FormatControlList("STACK", link->Stack, "", ""), " ");
    return out;
}

// The order matters: the variables are set and the folder changed before the command runs, and the
// object and listing files are moved to the debug folder only afterwards. Name and extension are
// joined to the folder before BatchWord, so quotes enclose the whole path. The last line has no
// line end.
std::string BuildBatchText(const std::string& commandLine, const BatchFolders& f, const std::string& name) {
    // SET and CD take the rest of their line, blanks and all: no quotes there.
    const std::string source = f.sourceFolder;
    const std::string debug = BatchWord(f.debugFolder);
    return "SET C51TMP=" + BatchText(f.projectFolder) + "\r\nSET C51INC=" + BatchText(f.includeFolder) + ";" +
           BatchText(f.headerFolder) + "\r\nCD" + BatchText(source) + "\r\n" + commandLine + "\r\nMOVE " +
           BatchWord(source + "/" + name + ".obj") + " " + debug + "\r\nMOVE " +
           BatchWord(source + "/" + name + ".lst") + " " + debug;
}

std::string BuildLinkResponseText(CKivGroup* group, const std::string& projectName,
                                  const CKeilTargetCtrl* target, const CKeilLinkCtrl* link, int toolMode,
                                  const std::string& objectFolder) {
    if (!group) return {};
    // The same condition makes BuildTargetControls write BankArea; keep the two alike, so that
    // bank groups and BankArea appear together.
    const bool banked = target && target->UseBank && toolMode != 0;
    std::string inputs;
    auto add = [&](const KivItem* item, const std::string& text) {
        if (!banked) return AppendControl(inputs, text, ",");
        char buf[300];
        // Bank numbers are stored one higher than they are written, with 0 for common code: a
        // stored 3 gives "BANK2 {..}".
        if (item->nBankNumb == 0)
            std::snprintf(buf, sizeof buf, "COMMON {%s}", text.c_str());
        else
            std::snprintf(buf, sizeof buf, "BANK%d {%s}", int(item->nBankNumb) - 1, text.c_str());
        AppendControl(inputs, buf, ",");
    };
    // Sources come before libraries in the input list, each in group order.
    for (unsigned char g : {KIV_GROUP_SOURCE, KIV_GROUP_LIBRARY}) {
        const int n = group->GetItemChildCount(g);
        for (int k = 0; k < n; ++k) {
            const KivItem* item = group->GetItem(g, k);
            if (!item || item->bExcludeBuild) continue;
            const std::string path = kiv::misc::MemoryPath(Text(item->szPath, sizeof item->szPath));
            if (g != KIV_GROUP_SOURCE) {
                add(item, path);
                continue;
            }
            std::string object = kiv::misc::FileTitle(path) + ".obj";
            // Takes the spelling found on disk, which matters where file names are case-sensitive.
            // Without a match the name built from the source title stays.
            if (!objectFolder.empty())
                if (auto found = kiv::FindFileIgnoringCase(objectFolder, object))
                    object = kiv::FileNameOf(*found);
            add(item, object);
        }
    }
    // Also reached when every item is excluded from the build; no controls are written without
    // inputs.
    if (inputs.empty()) return {};
    std::string out = inputs;
    AppendControl(out, "TO " + projectName + ".omf", " ");
    AppendControl(out, BuildTargetControls(target, toolMode), " ");
    AppendControl(out, BuildLinkControls(link, target, toolMode), " ");
    return out;
}
