#pragma once
// The wizard's rules that need no window: the serial port's numbers, which
// controls of step 1 are enabled, and the checks of names and lists.
#include <string>
#include <string_view>
#include <vector>

#include "plugins/newfile/ScaffoldSettings.h"

namespace kiv::scaffold {

// SCON: mode in bits 7..6, multiprocessor in bit 5, reception in bit 4. A
// mode outside 0..3 (no selection) counts as 0.
int SerialSCON(int mode, bool receive, bool multiprocessor);

// Baud rate shown for a crystal text in MHz, a reload text (hexadecimal,
// empty is 0) and the serial mode. A crystal text that is no number gives 0.
long long BaudRate(std::string_view crystalMHz, std::string_view reload, int mode, bool doubled);

// The fixed crystal frequencies of the radios with Tags 0..3; Tag 4 ("其它") keeps the text.
const char* CrystalText(int tag);

// Step 1's serial sheet: what is enabled for the current check states.
struct SerialState {
    bool init = false;
    int mode = 0;
    bool baudMaker = false;
    bool otherCrystal = false; // "其它" checked
};
struct SerialEnabling {
    bool modeList = false;
    bool receive = false, multiprocessor = false, baudDouble = false; // mode not 0
    bool crystalRadios = false;
    bool crystalWhite = false;
    bool baudMaker = false; // modes 1 and 3
    bool reloadEditable = false;
};
SerialEnabling SerialControls(const SerialState& st);

// Step 0: the base name a file may carry ([A-Za-z0-9_]+), so that it names a
// file in the project folder and a symbol in the source.
bool IsValidBaseName(std::string_view name);
// Characters a key may add to a name box: letters, digits, '_' (and '?' when asked).
bool IsNameChar(char c, bool allowQuestionMark);

// A control or parameter list: identifiers separated by commas (blanks
// around the commas allowed), none an assembler word. An empty text passes
// only when allowEmpty.
bool IsIdentifierList(std::string_view text, bool allowEmpty);

// Why a segment or macro name may not be used. others holds every other
// segment and macro name (compared ignoring case). Generated: a label or
// function of the generated source has the name.
enum class NameProblem { None, Empty, Syntax, Reserved, Generated, Duplicate };
NameProblem CheckAsmName(std::string_view name, const std::vector<std::string>& others);
// The same for a C function or variable; others are the names of the same scope and kind.
NameProblem CheckCName(std::string_view name, const std::vector<std::string>& others, bool mainFunction);

// What a name stands for, for the messages.
enum class NameKind { FileName, Macro, Segment, Function, Variable };
// The message (GBK) that refuses name: the wizard's own texts for
// duplicates and invalid C names, short ones saying why for the rest.
std::string NameProblemText(NameKind kind, NameProblem problem, std::string_view name);
// The message (GBK) that refuses a SET or RESET list (control "SET" or
// "RESET") or the parameter list of the macro named macro.
std::string ListProblemText(std::string_view control, std::string_view macro);

// The first setting that would break the source: on which step, in which
// field, and the message (GBK) that says why.
struct SettingsProblem {
    enum Field { None, FileName, SetList, ReSetList, Macro, Segment, CRow };
    int step = -1; // -1: none
    Field field = None;
    int list = -1; // Macro, Segment: the segment sheet (macros: -1); CRow: the row under the root
    int row =
        -1; // Macro, Segment: the row in its list; CRow: the local variable's row, -1 for the row itself
    std::string message;
};
SettingsProblem CheckAsmSettings(const Settings& s);
SettingsProblem CheckCSettings(const Settings& s);

} // namespace kiv::scaffold
