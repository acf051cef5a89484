// The assembler as one object: command line and controls, the two passes and
// the line loop, INCLUDE, the listing (AsmListing.cpp), macros (AsmMacro.cpp)
// and the object writer (AsmObjectWriter.cpp).
#pragma once

#include "tools/assembler/AsmConsole.h"
#include "tools/assembler/AsmStatement.h"
#include "tools/omf51/OmfFrame.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qas {

struct AsmMacroFrame {
    enum Kind { Macro, Rept, Irp, Irpc } kind = Macro;
    std::string name; // empty for a repeat block
    uint32_t defLine = 0;
    int buffer = 0;       // source buffer holding the body
    size_t bodyStart = 0; // read position of the first body line
    bool localsTaken = false;
    uint32_t count = 0;                                      // REPT count
    std::vector<std::pair<std::string, std::string>> params; // name, current text
    std::vector<std::pair<std::string, std::string>> locals; // name, generated name
    std::vector<std::string> items;                          // IRP / IRPC items
    bool exited = false;                                     // EXITM ran
};

class CAsmAssembler : public CAsmStatement {
  public:
    // args[0] is the program path as started.
    CAsmAssembler(std::vector<std::string> args, Console& console);
    ~CAsmAssembler() override;

    // Runs the whole assembly; returns the exit code (0 clean, 1 errors, 2 fatal).
    int run();

    // A source stops with a fatal error once it has this many errors.
    static constexpr int kMaxErrors = 1000;

    // For tests: a fixed time for the listing's date.
    void setTime(std::tm t) { fixedTime_ = t; }

    // For tests: the most lines macro expansion may produce in one pass.
    void setExpansionLimit(uint32_t lines) { expansionLimit_ = lines; }

    // For tests: a line takes over what pass 1 gave the same line, or the same
    // text, where it may (on), or every line is assembled anew.
    void setLineReplay(bool on) { lineReplay_ = on; }

    const std::string& listingPath() const { return listingPath_; }
    const std::string& objectPath() const { return objectPath_; }

  protected:
    // Macro layer.
    bool lookupMacroWord(const std::string& word, AsmToken& out) override;
    bool lookupMacroName(const std::string& word, AsmToken& out) override;
    bool substitution(const std::string& name, std::string& text) override;
    int macroWord(const AsmToken& first, const AsmToken* label) override;
    int macroDefinition(const AsmToken& name) override;
    int recordLine(const AsmToken& first) override;
    bool recordingBody() const override { return recordFrame_ != nullptr; }
    int includeFile() override;

  private:
    // Driver.
    int readControls();
    int readSourceFile(const std::string& path, std::string& out);
    int runPass(int pass);
    int runLines(int buffer, size_t& pos, bool fromMacro);
    int readLine(const std::string& buf, size_t& pos);
    // What a statement's result depends on besides its text and the symbols
    // defined before it.
    struct LineState {
        uint32_t lineCounter;
        uint32_t loc;
        uint8_t segment, segType;
        int usingBank;
    };
    // Pass 1 keeps what a line from a file gave, when pass 2 would give the
    // same from the same state; pass 2 then takes it instead of the statement.
    void keepLineResult(int buffer, size_t lineStart, const LineState& before);
    bool replayLineResult(int buffer, size_t lineStart, const LineState& before);
    // What processStatement leaves for an instruction, DB or DW whose result is taken over.
    void takeResult(uint8_t stmtClass, const uint8_t* bytes, size_t count, uint32_t length);
    // Pass 1 assembles a line of reserved words, operators, numbers and
    // strings once per segment: the same text gives the same bytes again,
    // unless they depend on where the line stands (a relative or in-block jump).
    bool takeSameLine();
    void keepSameLine();
    void finishLine(bool skipped);
    std::string findInclude(const std::string& name) const;
    void fatalFile(int msg, const std::string& file, unsigned line = 0);
    int clobbersInput(const std::string& input);

    // Macros.
    int startRecording(std::unique_ptr<AsmMacroFrame> frame);
    int callMacro(const AsmMacroFrame& def, size_t argsPos);
    int runRepeat(std::unique_ptr<AsmMacroFrame> frame);
    int runBody(AsmMacroFrame& frame);
    void giveLocalNames(AsmMacroFrame& frame);
    int endmLine();
    AsmMacroFrame* findMacro(const std::string& name);

    // Listing.
    void listHeader();
    void listFirstPage();
    void listLine(bool skipped);
    void listErrors();
    void listRaw(const std::string& text); // one counted listing line (ending "\r\n")
    void listSymbolTable();
    // The temporary file an output is written to before it is renamed: the
    // output's name plus ".tmp", the name cut so that it stays a valid name.
    static std::string temporaryPath(const std::string& path);
    int writeListing();
    void flushListing(); // moves what the listing holds to its file once it is large
    void patchListing(size_t at, const std::string& text); // overwrites listed text in place

    // Object writer.
    void collectStatement();
    void startRecords();
    void flushRecords();
    int writeObject();

    bool lineReplay_ = true;
    // In the order of pass 1's lines; kept small, as there is one for nearly
    // every line of a source.
    struct LineResult {
        uint32_t lineCounter;
        uint32_t offset; // where the line starts in its buffer
        uint32_t loc;
        uint16_t length;
        int8_t usingBank;
        uint8_t buffer;
        uint8_t segment, segType, stmtClass;
        uint8_t bytes, fixups;
        union {
            uint8_t code[4];
            uint32_t first; // into resultBytes_, for longer code
        };
        uint32_t firstFixup; // into resultFixups_
    };
    std::vector<LineResult> results_;
    size_t nextResult_ = 0; // pass 2's place in results_
    std::vector<uint8_t> resultBytes_;
    std::vector<StmtFixup> resultFixups_;
    struct SameLine {
        uint32_t hash;
        uint32_t textAt;   // into sameText_
        uint16_t textSize; // 0: a free slot
        uint8_t segment, stmtClass, bytes, length;
        uint8_t code[4];
    };
    std::vector<SameLine> sameLines_; // open addressing, at most half full
    size_t sameUsed_ = 0;
    std::string sameText_;

    Console& console_;
    std::vector<std::string> args_;
    std::string invocation_; // upper-cased, as shown
    std::string invocationRaw_;
    size_t controlStart_ = 0;
    std::string sourcePath_;     // as given, for opening
    std::string displayPath_;    // upper-cased, for messages
    std::string currentDisplay_; // name of the file being read
    std::string listingPath_, objectPath_;
    std::string title_;
    std::string dateText_;
    std::optional<std::tm> fixedTime_;

    std::string lineBuffer_;                            // the next line as it is read
    std::vector<std::unique_ptr<std::string>> buffers_; // 0: source, then includes
    int includeSlot_ = 0;
    int includeLevel_ = 0;
    uint32_t fileLine_ = 0;
    int curBuffer_ = 0;
    size_t curPos_ = 0; // read position after the current line
    bool lineFromMacro_ = false;
    bool fatalReported_ = false;
    int warnings_ = 0;
    int errorCount_ = 0;
    // General controls as the command line left them; pass 2 starts from these.
    std::vector<std::pair<std::string, int32_t>> invocationSwitches_;
    bool invocationList_ = true;
    bool invocationChinese_ = false;

    // Macro state.
    std::vector<std::unique_ptr<AsmMacroFrame>> macros_;
    std::vector<AsmMacroFrame*> levels_;
    std::unique_ptr<AsmMacroFrame> recordOwned_; // a repeat block being recorded
    AsmMacroFrame* recordFrame_ = nullptr;
    int recordDepth_ = 0;
    bool stopExpansion_ = false;
    unsigned nameCounter_ = 0;
    // Lines produced by expansion in this pass. A pass stops with a fatal
    // error past the limit: a macro calling itself several times per level,
    // or nested repeat blocks, would otherwise run for hours.
    uint32_t expandedLines_ = 0;
    uint32_t expansionLimit_ = 4000000;

    // Listing state.
    std::string listing_;
    std::string listColumns_; // the columns of the line being listed
    // Pass 2 writes the listing to a temporary file as it goes; listing_
    // holds what follows the first listingWritten_ bytes.
    FILE* listingFile_ = nullptr;
    size_t listingWritten_ = 0;
    bool listingFailed_ = false;
    size_t patchAt_ = 0; // text to overwrite in the file before it is closed
    std::string patch_;
    size_t objectFieldAt_ = 0;
    int page_ = 0;
    int lineOnPage_ = 0;

    // Object writer state.
    std::vector<uint8_t> image_;
    omf51::RecordWriter contentRec_{omf51::kContent};
    omf51::RecordWriter fixupRec_{omf51::kFixup};
    omf51::RecordWriter lineRec_{omf51::kDebugItems};
    uint32_t contentOffset_ = 0;
    bool recordsOpen_ = false;
};

// Entry used by main(): runs one assembly with the program's arguments.
int runQas(const std::vector<std::string>& args, Console& console);

} // namespace qas
