#pragma once
// Converts a linked absolute OMF-51 file into the debug-table image (layout in
// builder/debugtable/DebugTableFormat.h). The image lives only in memory; the
// caller owns it and hands it to the other modules through GLOBALDATA.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "builder/KeilOmfReader.h"

class CKivGroup;

class CKeilOmfConvert : public CKeilOmfReader {
  public:
    // group: the project whose source group names the modules' source files.
    CKeilOmfConvert(const char* omfFile, CKivGroup* group);
    ~CKeilOmfConvert() override;

    // The whole conversion. On success `table` receives a new image (free it
    // with delete[]) and its length is returned; 0 on failure, `table`
    // untouched.
    unsigned long Convert(unsigned char*& table);

    // Why the last conversion failed (English, for logs and tests).
    const std::string& GetLastError() const { return m_lastError; }

  private:
    struct TypeNode;
    struct TypeEdge {
        std::string name;
        std::uint16_t offsetOrDimension = 0;
        TypeNode* node = nullptr;
    };
    struct TypeNode {
        std::uint8_t code = 0;
        std::uint8_t segment = 0;
        std::uint16_t size = 0;
        std::uint8_t space = 0;
        bool basic = true;
        int sizeState = 0; // 0 not computed, 1 in progress, 2 done
        std::vector<TypeEdge> children;
    };
    struct Symbol {
        std::string name;
        std::uint8_t kind = 0;
        std::uint8_t segment = 0;
        std::uint8_t bank = 0;
        std::uint16_t address = 0;
        TypeNode* type = nullptr;
        std::uint8_t module = 0xFF;
    };
    struct Scope {
        std::uint8_t bank = 0;
        std::uint32_t low = 0xFFFFFFFFu;
        std::uint32_t high = 0;
        std::string name;
        std::uint8_t depth = 0;
        std::vector<std::uint16_t> visible;
        bool hasCode() const { return low <= high; }
    };
    struct ModuleWork {
        int number = -1;
        std::size_t record = 0;
        std::size_t lineTable = 0;
        std::uint32_t lineCapacity = 0;
        std::size_t codeBlock = 0;
        std::size_t codeEnd = 0;   // end of the room the pre-scan gave the code block
        std::size_t codeWrite = 0; // next free byte of the code block
        std::uint32_t codeCount = 0;
        bool hasSource = false;
        std::vector<Scope> scopes;
        std::vector<int> open; // indexes of the open scopes, innermost last
        std::vector<Symbol> locals;
        std::vector<std::uint16_t> publics;
        // A C module whose line items count lines of its generated assembler text.
        bool generated = false;
        bool skipLines = false;
        std::string generatedText;
        std::size_t textPos = 0;
        std::uint32_t textLine = 1; // line number at textPos
        std::uint32_t lastCLine = 0;
    };

    bool Fail(const std::string& why);
    bool LayOutFixedPart();
    bool BeginModule(int number);
    bool FinishModule();
    bool HandleContent();
    bool HandleScope();
    bool HandleDebugItems();
    bool HandleSourceName();
    void SetLine(std::uint32_t line, std::uint8_t bank, std::uint16_t address);
    void GeneratedLineItem(std::uint32_t asmLine, std::uint8_t bank, std::uint16_t address);
    bool WriteSymbolSection(const std::vector<Symbol>& symbols);
    // Bank entry of a segment id: 0 common, b + 1 for bank b; -1 for an id that
    // names no code bank of the program.
    int BankOfSegment(std::uint8_t segment) const;
    // The map byte offset of an address in a bank entry's map; 0 when the
    // entry has no map or does not cover the address.
    std::size_t MapAt(int entry, std::uint32_t address) const;

    TypeNode* Resolve(int index, std::uint8_t segment, int depth);
    TypeNode* BasicNode(int code, std::uint8_t segment);
    void ComputeSize(TypeNode* node);

    // Checked writes into the image: a write outside it fails the conversion.
    void Put8(std::size_t at, std::uint8_t v);
    void Put16(std::size_t at, std::uint16_t v);
    void Put32(std::size_t at, std::uint32_t v);
    void PutText(std::size_t at, const std::string& text, std::size_t field);
    void Append8(std::uint8_t v) { m_out.push_back(v); }
    void Append16(std::uint16_t v);
    void Append32(std::uint32_t v);
    void AppendText(const std::string& text, std::size_t field);

    CKivGroup* m_pGroup;
    std::string m_lastError;
    std::vector<std::uint8_t> m_out;
    bool m_bWriteFailed = false;

    struct BankSlot {
        std::uint32_t low = 0, high = 0;
        std::size_t map = 0; // 0: no map
    };
    std::vector<BankSlot> m_banks; // one per bank entry
    std::size_t m_moduleDirectory = 0;
    std::vector<std::size_t> m_moduleRecords;

    ModuleWork m_module;
    bool m_bInModule = false;
    std::vector<Symbol> m_publics;
    std::vector<std::uint8_t> m_outsideCode;
    std::uint32_t m_outsideCount = 0;

    std::vector<std::uint8_t> m_typeDefinitions;
    int m_typeDefinitionSerial = 0; // 0: no type-definition record read yet
    std::deque<TypeNode> m_nodes;
    std::map<std::pair<int, int>, TypeNode*> m_resolved; // (record serial, type index)
    std::map<std::pair<int, int>, TypeNode*> m_basic;    // (code, segment)
};
