/*
 * Holds the message, banner and help texts and gathers warnings and errors into one log text.
 * MessageText picks a text by number and language and leaves its % places for the caller to fill;
 * Count and Append share the rule that numbers below 100 are warnings and the rest errors. Chinese
 * texts are stored as UTF-8 and leave here as GBK, the encoding WriteConsole expects.
 * AddRawWarning adds one last notice when the log is full and from then on only counts.
 */
#include "tools/linker/LinkMessages.h"

#include "tools/linker/Console.h"

#include <map>

namespace qlk {
namespace {

// Both texts of an entry need the same % places in the same order, because a caller passes one
// list of arguments whatever the language is: LinkMap gives message 1 the symbol, the file and the
// module. In command errors the # right after %s marks where reading stopped, as the argument is
// the command cut at the read position.
struct MessageEntry {
    // Entries are found by number, not by place, so gaps such as 113 do no harm. A number may
    // appear only once: with two, the English lookup would take the first entry and the Chinese
    // table would keep the last.
    int number;
    const char* english;
    const char* chinese; // UTF-8 here; handed out as GBK
};

// Argument lines keep their English labels in both halves; the build engine
// reads them.
const MessageEntry kMessages[] = {
    {1, "UNRESOLVED EXTERNAL SYMBOL\r\n    SYMBOL:  %s\r\n    MODULE:  %s(%s)",
     "未解决的外部符号\r\n    SYMBOL:  %s\r\n    MODULE:  %s(%s)"},
    {2,
     "REFERENCE MADE TO UNRESOLVED EXTERNAL\r\n    SYMBOL:    %s\r\n    MODULE:    %s(%s)\r\n    REFERENCE: "
     "%04XH",
     "引用了未解决的外部符号\r\n    SYMBOL:    %s\r\n    MODULE:    %s(%s)\r\n    REFERENCE: %04XH"},
    {3, "ADDRESS NOT COMPATIBLE WITH ALIGNAMENT\r\n    SEGMENT: %s",
     "地址与对齐方式不相容\r\n    SEGMENT: %s"},
    {4, "DATA SPACE MEMORY OVERLAP\r\n    FROM: %04XH\r\n    TO:   %04XH",
     "DATA 空间存储器重叠\r\n    FROM: %04XH\r\n    TO:   %04XH"},
    {5, "CODE SPACE MEMORY OVERLAP\r\n    FROM: %04XH\r\n    TO:   %04XH",
     "CODE 空间存储器重叠\r\n    FROM: %04XH\r\n    TO:   %04XH"},
    {6, "XDATA SPACE MEMORY OVERLAP\r\n    FROM: %04XH\r\n    TO:   %04XH",
     "XDATA 空间存储器重叠\r\n    FROM: %04XH\r\n    TO:   %04XH"},
    {7, "MODULE NAME NOT UNIQUE\r\n    MODULE: %s(%s)", "模块名不唯一\r\n    MODULE: %s(%s)"},
    {8, "MODULE NAME EXPLICITLY REQUESTED FORM ANOTHER FILE\r\n    MODULE: %s(%s)",
     "模块名已从另一个文件中明确请求\r\n    MODULE: %s(%s)"},
    {9, "EMPTY ABSOLUTE SEGMENT\r\n    MODULE: %s(%s)", "空的绝对段\r\n    MODULE: %s(%s)"},
    {10, "UNKNOWN RECORD TYPE PASSED OVER\r\n    RECORD:  %02XH\r\n    MODULE:  %s(%s)",
     "跳过未知类型的记录\r\n    RECORD:  %02XH\r\n    MODULE:  %s(%s)"},
    {101, "SEGMENT COMBINATION ERROR\r\n    SEGMENT: %s\r\n    MODULE:  %s(%s)",
     "段组合错误\r\n    SEGMENT: %s\r\n    MODULE:  %s(%s)"},
    {102, "EXTERNAL ATTRIBUTE MISMATCH\r\n    SYMBOL: %s\r\n    MODULE: %s(%s)",
     "外部符号属性不匹配\r\n    SYMBOL: %s\r\n    MODULE: %s(%s)"},
    {103, "EXTERNAL ATTRIBUTES DO NOT MATCH PUBLIC\r\n    SYMBOL: %s\r\n    MODULE: %s(%s)",
     "外部符号属性与公共符号不匹配\r\n    SYMBOL: %s\r\n    MODULE: %s(%s)"},
    {104, "MULTIPLE PUBLIC DEFINITIONS\r\n    SYMBOL: %s\r\n    MODULE: %s(%s)",
     "公共符号多重定义\r\n    SYMBOL: %s\r\n    MODULE: %s(%s)"},
    {105, "PUBLIC REFERS TO IGNORED\r\n    SYMBOL:  %s\r\n    SEGMENT: %s",
     "公共符号引用了被忽略的段\r\n    SYMBOL:  %s\r\n    SEGMENT: %s"},
    {106, "SEGMENT OVERFLOW\r\n    SEGMENT: %s", "段溢出\r\n    SEGMENT: %s"},
    {107, "ADDRESS SPACE OVERFLOW\r\n    SPACE:   %s\r\n    SEGMENT: %s",
     "QLK不能够在说明的地址空间内分配这个可重新定位段\r\n    SPACE:   %s\r\n    SEGMENT: %s"},
    {108, "SEGMENT IN LOCATING CONTROL CANNOT BE ALLOCATED\r\n    SEGMENT: %s",
     "QLK不能够分配定位控制中说明的段\r\n    SEGMENT: %s"},
    {109, "EMPTY RELOCATABLE SEGMENT\r\n    SEGMENT: %s", "空的可重新定位段\r\n    SEGMENT: %s"},
    {110, "CANNOT FIND SEGMENT\r\n    SEGMENT: %s", "找不到段\r\n    SEGMENT: %s"},
    {111, "SPECIFIED BIT ADDRESS NOT ON BYTE BOUNDARY\r\n    SEGMENT: %s",
     "说明的位地址不在字节边界上\r\n    SEGMENT: %s"},
    {112, "SEGMENT TYPE NOT LEGAL FOR COMMAND\r\n    SEGMENT: %s", "段类型对该命令不合法\r\n    SEGMENT: %s"},
    {114, "SEGMENT DOES NOT FIT\r\n    SEGMENT: %s\r\n    BASE:     %04XH\r\n    LENGTH:   %04XH",
     "段放不下\r\n    SEGMENT: %s\r\n    BASE:     %04XH\r\n    LENGTH:   %04XH"},
    {115, "INPAGE SEGMENT IS GREATER THAN 256 BYTES\r\n    SEGMENT: %s",
     "INPAGE 段大于 256 字节\r\n    SEGMENT: %s"},
    {116, "INBLOCK SEGMENT IS GREATER THAN 2048 BYTES\r\n    SEGMETN: %s",
     "INBLOCK 段大于 2048 字节\r\n    SEGMETN: %s"},
    {117, "BIT ADDRESSABLE SEGMENT IS GREATER THAN 16 BYTES\r\n    SEGMENT: %s",
     "位寻址段大于 16 字节\r\n    SEGMENT: %s"},
    {118,
     "REFERENCE MADE TO ERRONEOUS EXTERNAL\r\n    SYMBOL:    %s\r\n    MODULE:    %s(%s)\r\n    REFERENCE: "
     "%04XH",
     "引用了错误的外部符号\r\n    SYMBOL:    %s\r\n    MODULE:    %s(%s)\r\n    REFERENCE: %04XH"},
    {119,
     "REFERENCE MADE TO ERRONEOUS SEGMENT\r\n    SEGMENT:   %s\r\n    MODULE:    %s(%s)\r\n    REFERENCE: "
     "%04XH",
     "引用了错误的段\r\n    SEGMENT:   %s\r\n    MODULE:    %s(%s)\r\n    REFERENCE: %04XH"},
    {120, "CONTENT BELONGS TO ERRONEOUS SEGMENT\r\n    SEGMENT: %s\r\n    MODULE:  %s(%s)",
     "内容属于错误的段\r\n    SEGMENT: %s\r\n    MODULE:  %s(%s)"},
    {121, "IMPROPER FIXUP\r\n    MODULE:  %s(%s)\r\n    SEGMENT: %s\r\n    OFFSET:  %04XH",
     "不正确的地址修正\r\n    MODULE:  %s(%s)\r\n    SEGMENT: %s\r\n    OFFSET:  %04XH"},
    {122, "CANNOT FIND MODULE\r\n    MODULE: %s(%s)", "找不到模块\r\n    MODULE: %s(%s)"},
    {123,
     "ABSOLUTE IDATA SEGMENT DOES NOT FIT\r\n    MODULE: %s(%s)\r\n    FROM:   %04XH\r\n    TO:     %04XH",
     "绝对 IDATA 段放不下\r\n    MODULE: %s(%s)\r\n    FROM:   %04XH\r\n    TO:     %04XH"},
    {124, "RESERVED", "保留"},
    {125, "MORE ERRORS ENCOUNTERED, NOT REPORTED", "还有更多的错误，没有报告"},
    {201, "INVALID COMMAND LINE SYNTAX\r\n    COMMAND: %s#", "无效的命令行语法\r\n    COMMAND: %s#"},
    {202, "INVALID COMMAND LINE; TOKEN TOO LONG\r\n    COMMAND: %s#",
     "无效的命令行；单词太长\r\n    COMMAND: %s#"},
    {203, "EXPECTED ITEM MESSING\r\n    COMMAND: %s#", "缺少期待的项\r\n    COMMAND: %s#"},
    {204, "INVALID KEY WORD\r\n    COMMAND: %s#", "无效的关键字\r\n    COMMAND: %s#"},
    {205, "NUMERIC CONSTANT TOO LARGE\r\n    COMMAND: %s#", "数值常数太大\r\n    COMMAND: %s#"},
    {206, "INVALID CONST\r\n    COMMAND: %s#", "无效的常数\r\n    COMMAND: %s#"},
    {207, "INVALID NAME\r\n    COMMAND: %s#", "无效的名字\r\n    COMMAND: %s#"},
    {208, "INVALID FILE NAME\r\n    FILE: %s", "无效的文件名\r\n    FILE: %s"},
    {209, "FILE USED IN CONFLICTING CONTEXTS\r\n    FILE: %s", "文件用于相互冲突的场合\r\n    FILE: %s"},
    {210,
     "I/O ERROR, INPUT FILE: DOS ERROR#\r\n    EXCEPTION 0021H: PATH OR FILE NOT FOUND OR CAN'T READ\r\n    "
     "FILE: %s",
     "输入文件 I/O 错误：DOS 错误#\r\n    EXCEPTION 0021H: 路径或文件不存在或不能读\r\n    FILE: %s"},
    {211, "I/O ERROR, OUTPUT FILE: DOS ERROR#\r\n    EXCEPTION 0023H: CANNOT CREATE FILE\r\n    FILE: %s",
     "输出文件 I/O 错误：DOS 错误#\r\n    EXCEPTION 0023H: 不能创建文件\r\n    FILE: %s"},
    {212, "I/O ERROR, LISTING FILE: DOS ERROR#\r\n    FILE: %s",
     "列表文件 I/O 错误：DOS 错误#\r\n    FILE: %s"},
    {213, "I/O ERROR, TEMPORARY FILE: DOS ERROR#\r\n    FILE: %s",
     "临时文件 I/O 错误：DOS 错误#\r\n    FILE: %s"},
    {214, "INPUT PHASE ERROR\r\n    MODULE: %s(%s)", "QLK输入阶段错误\r\n    MODULE: %s(%s)"},
    {215, "CHECK SUM ERROR\r\n    MODULE:  %s", "校验和错误\r\n    MODULE:  %s"},
    {216, "INSUFFICIENT MEMORY", "QLK可用的存储器已经用尽"},
    {217, "NO MODULE TO BE PROCESSED", "没有要处理的模块"},
    {218, "NOT AN OBJECT FILE\r\n    FILE: %s", "不是目标文件\r\n    FILE: %s"},
    {219, "NOT AN 8051 OBJECT FILE\r\n    FILE: %s", "不是 8051 目标文件\r\n    FILE: %s"},
    {220, "INVALID INPUT MODULE\r\n    MODULE: %s(%s)", "无效的输入模块\r\n    MODULE: %s(%s)"},
    {221, "MODULE SPECIFIED MORE THAN ONCE\r\n    COMMAND: %s#", "模块被说明多次\r\n    COMMAND: %s#"},
    {222, "SEGMENT SPECIFIED MORE THAN ONCE\r\n    COMMAND: %s#", "段被说明多次\r\n    COMMAND: %s#"},
    {223, "NOT A DISK FILE\r\n    COMMAND: %s#", "不是磁盘文件\r\n    COMMAND: %s#"},
    {224, "DUPLICATE KEYWORD\r\n    COMMAND: %s#", "重复的关键字\r\n    COMMAND: %s#"},
    {225, "SEGMENT ADDRESS ARE NOT IN ASCENDING ORDER\r\n    COMMAND: %s#",
     "段地址不是升序\r\n    COMMAND: %s#"},
    {226, "SEGMENT ADDRESS INVALID FOR CONTROL\r\n    COMMAND: %s#",
     "段地址对该控制无效\r\n    COMMAND: %s#"},
    {227, "NOTHING TO LINK IN MODULE\r\n    MODULE: %s(%s)", "模块中没有可连接的内容\r\n    MODULE: %s(%s)"},
    {228, "RAMSIZE PARAMETER OUT RANGE\r\n    COMMAND: %s#", "RAMSIZE 参数超出范围\r\n    COMMAND: %s#"},
    {229, "NOT SUPPORT C51 FILE TYPE\r\n    EXCEPTION 0022H: NOT SUPPORT C51 FILE TYPE\r\n    FILE: %s ",
     "不支持 C51 文件类型\r\n    EXCEPTION 0022H: 不支持 C51 文件类型\r\n    FILE: %s "},
};

// Converts the Chinese texts on the first call and keeps them for the rest of the program, so a
// run in English does not pay for it. The lambda lets the static table be const though it is
// filled in a loop, and C++ runs such an initializer once even if several threads arrive together.
const std::map<int, std::string>& ChineseTable() {
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> t;
        for (const MessageEntry& e : kMessages)
            t[e.number] = Utf8ToGbk(e.chinese);
        return t;
    }();
    return table;
}

} // namespace

// Returns the text with its % places still open, and an empty string for a number that is not in
// the table, in both languages. A caller that appends the result would then show a number without
// any words.
std::string MessageText(int number, bool chinese) {
    if (chinese) {
        // Both calls return the same static map, so the iterator may be compared with its end.
        auto it = ChineseTable().find(number);
        return it == ChineseTable().end() ? std::string() : it->second;
    }
    for (const MessageEntry& e : kMessages)
        if (e.number == number) return e.english;
    return std::string();
}

// Lines end in a bare line feed here, while message texts carry CR LF. WriteConsole adds a CR
// before each line feed, so through it the banner gets CR LF and a message CR CR LF.
std::string BannerText(bool chinese) {
    if (chinese) return Utf8ToGbk("QLK MCS-51 连接 / 定位器 V1.08\n版权所有 TARVOS ELECTRONICS CO., LTD.\n");
    return "QLK MCS-51 LINKER / LOCATER V1.08\nCOPYRIGHT TARVOS ELECTRONICS CO., LTD. ALL RIGHTS RESERVED\n";
}

// There is only an English help, in ASCII, so it needs no conversion. Its control words and the
// RAMSIZE default of 128 repeat kControls and LinkCommand::ramSize by hand; a change there must be
// made here too.
std::string HelpText() {
    return "-------------------------- QLK HELP -----------------------------\n"
           "use to link 51 files and present can't support c source files\n"
           "format: [path]QLK input file list [ To output file] [control]\n"
           "\n"
           "Control list\n"
           "MAP(MA)   output the map of storage to link info\n"
           "NOMAP(NOMA)  opposition to above\n"
           "SYMBOLS(SB)  output local symbols \n"
           "NOSYMBOLS(NOSB)  opposition to above\n"
           "PUBLICS(PL)  output public symbols\n"
           "NOPUBLICS(NOPL)  opposition to above\n"
           "LINES(LI)  output address-lines\n"
           "NOLINES(NOLI)  opposition to above\n"
           "NAME(NA)  format:NAME(module_name)\n"
           "DEBUGSYMBOLS(DS) copy local symbols info to output file\n"
           "NODEBUGSYMBOLS(NODS) opposition to above\n"
           "DEBUGPUBLICS(DP) copy public symbols info to output file\n"
           "NODEBUGPUBLICS(NODP) opposition to above\n"
           "DEBUGLINES(DL)  copy address-lines info to output file\n"
           "NODEBUGLINES(NODL) opposition to above\n"
           "RAMSIZE(RS)  default is 128\n"
           "\n"
           "Locate control\n"
           "format:  control(segment[,segment]...)\n"
           "segment: segment_name[(base_address)]\n"
           "\n"
           "PRECEDE,BIT,DATA,IDATA,STACK,XDATA,CODE\n";
}

// The number alone decides the kind: 10 counts as a warning, 101 as an error.
void MessageLog::Count(int number) {
    if (number < 100)
        ++warnings_;
    else
        ++errors_;
}

// Adds one formatted message without counting it or checking the size limit, which is why
// AddRawWarning can still use it for the closing notice. Message 125 comes out as a line break,
// then "*** ERROR 125: ", the body and a line end.
void MessageLog::Append(int number, const std::string& body) {
    text_ += number < 100 ? "\r\n*** WARNING " : "\r\n*** ERROR ";
    text_ += std::to_string(number);
    text_ += ": ";
    text_ += body;
    text_ += "\r\n";
}

// Takes a text that already has its own "*** WARNING" head, as LinkMap builds for bit overlaps,
// and stores it as given, so it is not translated. The count goes up first: the total covers
// warnings that the log no longer shows.
void MessageLog::AddRawWarning(const std::string& text) {
    ++warnings_;
    if (!enabled_) return;
    // The size is tested before adding, so the last text stored may run past kFullMark, and the
    // notice is added on top.
    if (text_.size() >= kFullMark) {
        // The notice replaces the warning that found the log full, and does not change the counts.
        Append(125, MessageText(125, chinese));
        // Turning the log off keeps the next warning from adding the notice again.
        enabled_ = false;
        return;
    }
    text_ += text;
}

} // namespace qlk
