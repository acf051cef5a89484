// The statement layer: reserved words, name statements, symbol definitions,
// directives, segments, conditional assembly, controls, and (in
// AsmEncoder.cpp) the 8051 instruction encoder.
#pragma once

#include "tools/assembler/AsmExpression.h"

#include <array>
#include <string>
#include <vector>

namespace isa51 {
struct Instruction;
enum class Mnemonic : uint8_t;
enum class Operand : uint8_t;
} // namespace isa51

namespace qas {

namespace encoder {
struct ParsedOperand;
struct Operands;
} // namespace encoder

// Reserved-word codes beyond the mnemonics (1..45) and registers.
enum WordCode : int {
    kWordDB = 46,
    kWordDW = 47,
    kAttrAT = 64,
    kAttrUnit = 65,
    kAttrBitAddressable = 66,
    kAttrInPage = 67,
    kAttrInBlock = 68,
    kAttrPage = 69,
    kAttrOverlayable = 70,
    kDefSegment = 270,
    kDefEqu = 271,
    kDefSet = 272,
    kDefCode = 273,
    kDefXData = 274,
    kDefData = 275,
    kDefIData = 276,
    kDefBit = 277,
    kDirDS = 278,
    kDirDBIT = 279,
    kDirPublic = 280,
    kDirExtrn = 281,
    kDirName = 282,
    kDirOrg = 283,
    kDirEnd = 284,
    kDirRSeg = 285,
    kDirCSeg = 286,
    kDirXSeg = 287,
    kDirDSeg = 288,
    kDirISeg = 289,
    kDirBSeg = 290,
    kDirUsing = 291,
    kMacMacro = 292,
    kMacEndm = 293,
    kMacLocal = 294,
    kMacRept = 295,
    kMacIrp = 296,
    kMacIrpc = 297,
    kMacExitm = 298,
    kCondIf = 315,
    kCondElseIf = 316,
    kCondElse = 317,
    kCondEndIf = 318,
    kDefNumber = 336,
};

// Controls (codes of the control table).
enum ControlCode : int {
    kCtlDebug = 1,
    kCtlNoDebug,
    kCtlMod51,
    kCtlNoMod51,
    kCtlMacro,
    kCtlNoMacro,
    kCtlIncDir,
    kCtlInclude,
    kCtlList,
    kCtlNoList,
    kCtlSet,
    kCtlReset,
    kCtlIf,
    kCtlElseIf,
    kCtlElse,
    kCtlEndIf,
    kCtlSave,
    kCtlRestore,
    kCtlCh,
    kCtlXref,
    kCtlNoXref,
};

// Statement classes: decide the listing's LOC column.
enum StmtClass : uint8_t {
    kStmtInstruction = 0,
    kStmtDirective = 1, // DB, DW and directives showing the location
    kStmtReserve = 2,   // DS, DBIT
    kStmtSymbol = 3,
    kStmtSegment = 4,
    kStmtMacro = 5,
    kStmtNone = 255,
};

struct StmtFixup {
    uint8_t type = omf51::kFixByte;
    uint8_t block = omf51::kBlockValue; // segment name, value in a segment, external
    uint8_t id = 0;
    uint16_t offset = 0;
    uint32_t position = 0; // byte within the statement's code
};

// An absolute segment entry. base and size are what the object records: they
// cover every address the entry's statements reached, also below an AT base
// (after an ORG back). counter is where a later CSEG (without AT) goes on.
struct AbsSegment {
    uint8_t type = 0;
    uint16_t base = 0;
    uint32_t size = 0;
    uint16_t at = 0; // the base given with AT (0 without)
    uint32_t counter = 0;
    uint32_t low = ~0u; // addresses reached by code or reserved space
    uint32_t high = 0;  // (one past the last)
};

class CAsmStatement : public CAsmExpression {
  public:
    CAsmStatement();

    // Processes the line set with setLine(). Returns 0 or a fatal number (>80).
    int processStatement();

    // Control lookup by name (exact, then ignoring case).
    static int controlCode(const std::string& word);

  protected:
    bool lookupReserved(const std::string& word, AsmToken& out) override;
    bool lookupControl(const std::string& word, int& code) override;
    int32_t switchValue(const std::string& name) override;

    // Macro layer hooks; the statement layer has none.
    virtual int macroWord(const AsmToken& first, const AsmToken* label) { return 13; }
    virtual int macroDefinition(const AsmToken& name) { return 13; }
    virtual int recordLine(const AsmToken& first) { return 0; }
    virtual int includeFile() { return 0; }
    virtual bool recordingBody() const { return false; }

    // Controls: from a source control line or the command line.
    int controlLine(const AsmToken& t);
    int doControl(int code, bool commandLine);
    int setSwitches(int32_t defaultValue);
    int conditional(int code, bool switches);

    int nameStatement(const AsmToken& name);
    int afterLabel();
    int symbolDefinition(const AsmToken& name, const AsmToken& word);
    int segmentDefinition(const AsmToken& name);
    int directive(int code);
    int dataDirective(bool words);
    // AsmEncoder.cpp: the operands by their source shape, then the first
    // form of the mnemonic they fit, then each value into the bytes.
    int encodeInstruction(int mnemonic);
    int parseOperands(encoder::Operands& ops);
    int parseOperand(encoder::ParsedOperand& p);
    int encodeForm(isa51::Mnemonic mm, const encoder::Operands& ops);
    int encodeValue(isa51::Operand kind, const AsmToken& v, unsigned pos, uint8_t* bytes, size_t byteCount);

    void defineValue(const AsmToken& name, uint8_t type, uint8_t segment, uint8_t kind, int32_t value,
                     bool redefinable);
    bool checkRedefinition(const AsmToken& name, bool defining, int& idx);
    void loadMod51();
    void saveLocation();
    void selectAbsolute(uint8_t type, bool at, uint32_t base);
    uint32_t segmentLimit() const;
    // The size of the space of a segment type (bits for BIT).
    static uint32_t spaceLimit(uint8_t type);
    uint8_t fixupBlock(const AsmToken& v) const;
    uint8_t fixupId(const AsmToken& v) const;
    void addFixup(uint8_t type, const AsmToken& v, uint32_t position, int32_t offset);
    bool lineMustEnd();
    // Reads the name a directive takes next; reports a bad or missing one.
    bool readDirectiveName(std::string& name);
    void resetPassState();

    // Statement output.
    uint8_t stmtClass_ = kStmtNone;
    std::vector<uint8_t> code_;
    uint32_t length_ = 0;
    std::vector<StmtFixup> fixups_;
    bool consumed_ = false;  // the statement listed and ran itself
    bool isReg_ = false;     // symbol definition of a register (LOC shows REG)
    int32_t symValue_ = 0;   // value shown for a symbol definition
    bool macroLine_ = false; // "M" in the listing
    // The statement was an instruction, DB or DW and nothing else: with no
    // error and no forward reference its result stands in pass 2 too.
    bool replayable_ = false;
    int lineWord_ = -1; // the instruction, DB or DW a line starts with, or -1

    // Flags.
    bool debug_ = false;
    bool mod51_ = true;
    bool list_ = true;
    bool chinese_ = false;
    bool primaryAllowed_ = true;
    bool endSeen_ = false;
    bool mod51Loaded_ = false;
    std::vector<bool> saveStack_;
    std::vector<std::string> includeDirs_;

    // Segments.
    std::vector<AbsSegment> absSegments_;
    // Addresses reached in the current absolute segment since it was selected.
    uint32_t absLow_ = ~0u;
    uint32_t absHigh_ = 0;
    void noteAbsoluteReach(uint32_t from, uint32_t to);
    bool newContent_ = true;
    uint8_t bankMask_ = 1;

    // The encoder's form choices by mnemonic and operand shapes (AsmEncoder.cpp).
    struct FormChoice {
        uint32_t key = ~0u;
        const isa51::Instruction* form = nullptr;
    };
    std::array<FormChoice, 256> formChoices_{};

    // Module name.
    std::string moduleName_;
    bool nameGiven_ = false;

    // Conditional assembly.
    int condLevel_ = 0;
    uint8_t condState_[11] = {};
    bool condSavedSkip_[11] = {};
    bool skipping_ = false;
    std::vector<std::pair<std::string, int32_t>> switches_;
};

} // namespace qas
