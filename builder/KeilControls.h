#pragma once
// The tool controls a build writes: assembler and C compiler controls, the
// linker's target and placement controls, the linker response text and the
// compile batch text. Free functions, so the option pages can show the
// controls a build would use.
#include <string>

#include "shared/KivGroup.h"

class CKeilTargetCtrl;
class CKeilLinkCtrl;

// When text is empty it becomes value; otherwise a non-empty value is
// appended after sep. An empty value changes nothing.
void AppendControl(std::string& text, const std::string& value, const char* sep);
// "WORD(a<sep>b)", or "" when both are empty.
std::string FormatControl(const char* word, const std::string& a, const std::string& b, const char* sep);
// "WORD(a,b,c)" of the non-empty values, or "".
std::string FormatControlList(const char* word, const std::string& a, const std::string& b,
                              const std::string& c);
// "OPTIMIZE(level,SIZE|SPEED)"; a level above 9 counts as 8, an emphasis of
// 2 or more as 1; "" for the default, level 8 with emphasis 1.
std::string FormatOptimize(int level, int emphasis);

// "SMALL", "COMPACT", "LARGE"; "" for other indexes.
const char* ModelWord(int index);
// The form of a folder the tools are given: the absolute folder when it
// exists, else "" (a folder that does not exist is left out).
std::string ShortFolder(const std::string& folder);

// Paths in batch lines. The batch interpreter reads "%name%" as a variable
// and splits command words at blanks (double quotes grouping), so a path
// written into a batch line has each '%' doubled (BatchText: for the rest of
// a SET or CD line) and, as one word of a command or MOVE line, is also put
// in double quotes when it holds a blank (BatchWord). A path with neither is
// written as it stands.
std::string BatchText(const std::string& path);
std::string BatchWord(const std::string& path);

// Controls of one assembler or C compiler run. project: the project-level
// option record; file: the file's entry, or null for the project's alone.
// forBatch: the folders named in the controls are written as BatchText, for
// a command line in a batch.
std::string BuildAsmControls(const KivItem* project, const CKeilTargetCtrl* target, const KivItem* file,
                             bool forBatch = false);
std::string BuildC51Controls(const KivItem* project, const CKeilTargetCtrl* target, const KivItem* file,
                             bool forBatch = false);

// Tool modes of _CompileInfo: 0 the system's own assembler and linker,
// which lack some of the linker's controls; 1 and 2 Keil's tools.
// The target controls: "<RTOS word> RAMSIZE(n)" and, with banking,
// "BankArea(0X%04X, 0X%04X)". Tool mode 0 leaves out the RTOS word and
// BankArea.
std::string BuildTargetControls(const CKeilTargetCtrl* target, int toolMode = 1);
// Misc, then CODE, XDATA, PDATA, BIT, DATA, IDATA, PRECEDE and STACK.
// Tool mode 0 leaves out PDATA and the ranges taken from the target layout.
std::string BuildLinkControls(const CKeilLinkCtrl* link, const CKeilTargetCtrl* target, int toolMode = 1);
// The target's three code ranges (code true, joined by blanks) or three
// external-data ranges (joined by ","), each "base-0XEEEE". A length of 0
// means 10000H; the end is clamped to FFFFH.
std::string FormatRangeList(const CKeilTargetCtrl* target, bool code);

// The compile batch text for a command line (ending in "\r\n", its paths
// already in batch form) and a source file; the folders are written as
// BatchText or BatchWord. The Windows form's drive line has no counterpart here and
// is left out.
struct BatchFolders {
    std::string projectFolder; // C51TMP
    std::string includeFolder; // tool chain include folder
    std::string headerFolder;  // the project's header folder
    std::string sourceFolder;
    std::string debugFolder;
};
std::string BuildBatchText(const std::string& commandLine, const BatchFolders& folders,
                           const std::string& name);

// The linker response text (one line): the input list, "TO <project>.omf",
// the target controls and the linker controls; "" when there is nothing to
// link. Object files are named "<name>.obj" without folder (the linker runs
// in the Debug folder), libraries by their full path. With banking (not in
// tool mode 0, whose linker has no groups) each item is wrapped as
// "COMMON {..}" or "BANKn {..}". With objectFolder given, an object file
// that is there under another spelling (an assembler that writes its names
// in capitals) is named as it is there.
std::string BuildLinkResponseText(CKivGroup* group, const std::string& projectName,
                                  const CKeilTargetCtrl* target, const CKeilLinkCtrl* link, int toolMode,
                                  const std::string& objectFolder = {});
