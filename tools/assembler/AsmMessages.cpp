/*
 * Turns message numbers into text and builds the larger blocks the assembler prints. A constant
 * array is loaded once, on first use, into an English and a Chinese map; messageText() looks
 * numbers up there, and formatMessage() works on a copy of what it finds. References handed out
 * point into those maps or to a static empty string, so they stay valid while the program runs.
 * The banner, help and summary carry their own texts, and the fatal blocks put a frame around text
 * the caller has already prepared.
 */
#include "tools/assembler/AsmMessages.h"

#include "platform/core/Gbk.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace qas {
namespace {

// The two halves are loaded differently: the English bytes are copied as they are, so anything in
// them beyond ASCII must already be GBK, while the Chinese text is converted from UTF-8.
struct Entry {
    int number;
    const char* english;
    const char* chinese; // UTF-8 here, GBK once loaded
};

// English halves are the interface texts; the Chinese halves say the same.
// "\xA1\xAA" is the GBK dash of message 83's English half.
const Entry kMessages[] = {
    {1, "EXPRESSION SYNTAX ERROR", "表达式语法错误"},
    {2, "ILLEGAL CHARACTER", "非法字符"},
    {3, "ILLEGAL CHARACTER IN NUMERIC CONSTANT", "数值常量中有非法字符"},
    {4, "MISSING \"(\" OR \"<\"", "缺少“(”或“<”"},
    {5, "MISSING \")\" OR \">\"", "缺少“)”或“>”"},
    {6, "DIVIDED BY ZERO", "被零除"},
    {7, "UNDEFINED SYMBOL", "符号没有定义"},
    {8, "STRING CONTAINS ZERO OR MORE THAN TWO CHARACTERS", "字符串为空或超过两个字符"},
    {9, "STRING NOT TERMINATED", "字符串没有结束"},
    {10, "NOT BIT ADDRESSABLE", "不可位寻址"},
    {11, "MISS MEMORY IDENTIFIER", "缺少存储器标识"},
    {12, "BAD RELOCATION TYPE", "错误的重定位类型"},
    {13, "UNKNOWN INSTRUCTION", "未知指令"},
    {14, "TARGET OUT OF THE RANGE", "目标超出范围"},
    {15, "NESTING OVERFLOW ", "嵌套溢出 "},
    {16, "CODE-ADDRESS EXPECTED", "期待CODE地址"},
    {17, "XDATA-ADDRESS EXPECTED", "期待XDATA地址"},
    {18, "DATA-ADDRESS EXPECTED", "期待DATA地址"},
    {19, "IDATA-ADDRESS EXPECTED", "期待IDATA地址"},
    {20, "BIT-ADDRESS EXPECTED", "期待BIT地址"},
    {21, "BAD RELOCATABLE EXPRESSION", "错误的可重定位表达式"},
    {22, "INVALID SIMPLE RELOCABLE EXPRESSION", "无效的简单可重定位表达式"},
    {23, "EXPRESSION WITH FORWARD REFERENCE NOT PERMITTED", "表达式中不允许向前引用"},
    {24, "ATTEMPT TO DEFINE AN ALREADY DEFINED SYMBOL", "符号重复定义"},
    {25, "SEGMENT-SYMBOL EXPECTED", "期待段符号"},
    {26, "CONFLICTING ATTRIBUTES", "属性冲突"},
    {27, "MISSING 'END' STATEMENT", "期待“END”语句"},
    {28, "ATTEMPT TO RESPECIFY MODUL NAME", "模块名重复指定"},
    {29, "INCLUDE FILE ERROR", "包含文件错误"},
    {30, "SEGMENT LIMIT EXCEEDED", "超出段界限"},
    {31, "ABSOLUTE EXPRESSION REQUIRED", "需要绝对表达式"},
    {32, "ILLEGAL FACTOR", "非法因子"},
    {33, "INVALID BYTE BASE IN BIT ADDRESS EXPRESSION", "位地址表达式中的字节基址无效"},
    {34, "INVALID NUMBER FOR REGISTERBANK", "无效的寄存器组号"},
    {35, "UNKNOWN CONTROL OR BAD ARGUMENT(S)", "未知控制项或参数错误"},
    {36, "UNBALANCED IF-ENDIF", "“IF-ENDIF”格式不对应"},
    {37, "MISSING ENDM", "缺少ENDM"},
    {38, "MISPLACED PRIMARY CONTROL, LINE IGNORED", "主控制项位置错误，该行被忽略"},
    {39, "MISSING 'USING' INFORM", "缺少“USING”说明"},
    {40, "OPERATION INVALID IN THIS SEGMENT", "该操作在此段中无效"},
    {41, "CAN'T HAVE GENERAL CONTROL IN INVOCATION", "命令行中不能使用一般控制项"},
    {42, "INVALID EXPRESSION FOR EQU/SET", "EQU/SET的表达式无效"},
    {43, "EXPRESSION SYNTAX ERROR, \"A\" should be replaced with  \"ACC\" ",
     "表达式语法错误，“A”应改为“ACC” "},
    {44, "UNBALANCED SAVE-RESTORE", "“SAVE-RESTORE”格式不对应"},
    {81, "FILE DOES NOT EXIST", "文件不存在"},
    {82, "CAN'T READ FILE", "不能读文件"},
    {83,
     "SOURCE\xA1\xAA"
     "FILE LINE CONTAINS MORE THAN 2048 CHARACTERS\r\n  LINE:   %04XH",
     "源文件行超过2048个字符\r\n  LINE:   %04XH"},
    {84, "CAN'T CREATE FILE", "不能创建文件"},
    {85, "CAN'T WRITE FILE", "不能写文件"},
    {86, "TOO MANY LINES FROM MACRO EXPANSION", "宏展开产生的行过多"},
    {87, "TOO MANY ERRORS", "错误过多"},
};

// Filled once by table() and not changed after that, which is what lets messageText() return
// references to the strings.
struct Table {
    std::map<int, std::string> english, chinese;
};

const Table& table() {
    static Table t;
    static std::once_flag once;
    // Lets threads that ask for their first message at the same moment wait until both maps are
    // complete. If a number stood twice in the array, the later entry would win.
    std::call_once(once, [] {
        for (const auto& e : kMessages) {
            t.english[e.number] = e.english;
            t.chinese[e.number] = utf8ToGbk(e.chinese);
        }
    });
    return t;
}

} // namespace

std::string utf8ToGbk(const std::string& utf8) {
    return kiv::Utf8ToGbk(utf8);
}

// An unknown number is no error: it gives an empty string, so callers need no check before using
// the reference.
const std::string& messageText(int msg, bool chinese) {
    static const std::string empty;
    const auto& m = chinese ? table().chinese : table().english;
    auto it = m.find(msg);
    return it == m.end() ? empty : it->second;
}

std::string formatMessage(int msg, bool chinese, unsigned line) {
    std::string text = messageText(msg, chinese);
    // The placeholder is searched for as plain text and the message is never used as a format
    // itself, so other percent signs would do no harm.
    auto at = text.find("%04XH");
    if (at != std::string::npos) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04XH", line);
        // 5 is the length of the placeholder "%04XH"; the inserted text may be longer, since lines
        // above FFFFH take more than four digits.
        text.replace(at, 5, buf);
    }
    return text;
}

// The English half is plain ASCII, which has the same bytes in GBK, so only the Chinese half is
// converted.
std::string bannerText(bool chinese) {
    if (chinese) return utf8ToGbk("QAS 8051 宏汇编器 V1.11\n版权所有 TARVOS ELECTRONICS CO., LTD.\n");
    return "QAS 8051 MACRO ASSEMBLER V1.11\nCOPYRIGHT TARVOS ELECTRONICS CO., LTD. ALL RIGHTS RESERVED\n";
}

std::string helpText() {
    return "-------------------- QAS HELP ----------------------\n"
           "use to assemble 51 source file\n"
           "format: [path]QAS [path][filename] [control]\n"
           "\n"
           "Control list\n"
           "DEBUG(DB) produce debug information\n"
           "NODEBUG(NODB) without producing debug information\n"
           "LIST(LI) print list line\n"
           "NOLIST(NOLI) not print list line\n"
           "MACRO(MC) permit using macro\n"
           "NOMACRO(NOM) forbid using macro\n"
           "MOD51(MO) use 8051 special register\n"
           "NOMOD51(NOMO) without using 8051 special register\n"
           "\n"
           "Output files: filename.lst,filename.obj\n";
}

std::string summaryText(bool chinese, int warnings, int errors) {
    char buf[160];
    if (chinese) {
        // Converted once and then used as the format: "%d" is ASCII and survives the conversion.
        // Both languages must keep the order warnings, then errors, to match the arguments.
        static const std::string fmt = utf8ToGbk("汇编过程中发现: 警告(%d), 错误(%d)。汇编结束!\r\n");
        std::snprintf(buf, sizeof buf, fmt.c_str(), warnings, errors);
    } else {
        std::snprintf(buf, sizeof buf, "ASSEMBLY COMPLETE.  %d WARNING(S), %d ERROR(S)\r\n", warnings,
                      errors);
    }
    return buf;
}

// Both arguments are inserted unchanged, so a line number must come in as finished text and the
// message must already be in the console's encoding.
std::string fatalLineBlock(const std::string& line, const std::string& message) {
    return "QAS FATAL ERROR -\r\n  LINE:   " + line + "\r\n  ERROR:  " + message + "\r\nQAS TERMINATED.\r\n";
}

// Same frame as fatalLineBlock(), but for failures tied to a file instead of a source line.
std::string fatalFileBlock(const std::string& file, const std::string& message) {
    return "QAS FATAL ERROR -\r\n  FILE:   " + file + "\r\n  ERROR:  " + message + "\r\nQAS TERMINATED.\r\n";
}

} // namespace qas
