#pragma once
// The page model of a memory or disassembly control: the cached bytes of the
// visible part of a memory space with their validity flags and the snapshot
// that shows changed bytes, the disassembly page, and the bridge to the main
// window and the emulator driver.
#include "abi/DriverExports.h"
#include "abi/GlobalData.h"
#include "abi/Messages.h"
#include "memview/DumpState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kiv::memview {

// Sends a message to the main window. The default goes over the message bus
// to the frame the shell registered.
using MainWindowSender = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;
MainWindowSender DefaultMainWindowSender();

// One source line of a UM_EDIT_GET_SRC_FILE_TEXT reply.
struct SourceRecord {
    int line = 0; // 0-based
    std::string text;
};
inline constexpr std::size_t kSourceReplySize = 10240;
// Reads the reply's records; the walk stays inside size bytes and ends at a
// record whose size or text runs past the end or whose text has no NUL.
std::vector<SourceRecord> ParseSourceReply(const std::uint8_t* reply, std::size_t size = kSourceReplySize);

class CDumpPageModel {
  public:
    static constexpr std::size_t kInitialCapacity = 2048;

    explicit CDumpPageModel(MainWindowSender sender = DefaultMainWindowSender());

    // ---- bridge
    // Asks the main window for the parameter block and copies its table.
    bool GetGlobalData();
    GLOBALDATA* Global() { return &global_; }
    _SystemState* SystemState() const { return global_.pSystemState; }
    LRESULT SendToMain(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    const MainWindowSender& Sender() const { return sender_; }

    int ReadMemory(const std::string& exportName, std::int64_t address, std::uint8_t* data,
                   std::uint8_t* valid, std::uint32_t count);
    int WriteMemory(const std::string& exportName, std::int64_t address, const std::uint8_t* data,
                    std::uint32_t count);
    int CallExport(const std::string& name, int a);
    int CallExport2(const std::string& name, int a, int b);
    int GetBreakPoint(std::int64_t address);
    int SetBreakPoint(std::int64_t address);
    int CmdHere(std::int64_t address);
    int CmdNewPC(std::int64_t address);
    int GetVariable(const DumpState& s, std::int64_t address, std::string& name);
    int LineDisassemble(const DumpState& s, std::int64_t address, std::uint32_t& length, std::string& text);

    // ---- cache
    int FetchPage(const DumpState& s, std::int64_t start, std::int64_t count, bool force);
    bool GetByte(std::int64_t address, std::uint8_t& out) const;
    bool GetRow(const DumpState& s, std::int64_t address, std::uint8_t* data, std::uint8_t* valid,
                std::int64_t count) const;
    void Snapshot();
    bool IsChanged(std::int64_t address) const;
    void ChangedMarks(std::int64_t address, int count, std::uint16_t* out) const;
    bool CommitEdit(DumpState& s);
    void InvertBit(const DumpState& s, std::int64_t address);
    void Clear();

    std::int64_t CachedStart() const { return cachedStart_; }
    std::int64_t CachedLength() const { return cachedLength_; }
    std::size_t Capacity() const { return data_.size(); }

    // ---- disassembly page
    void BuildDisasmPage(DumpState& s, bool force);

    // ---- status
    // Writes the caret status (status-bar pane 3) when the window holding the
    // model has the caret: owner (unset: always) says whether it has.
    void SetStatus(const DumpState& s, const std::string& kindText, std::int64_t address);
    void SetStatusOwner(std::function<bool()> owner) { statusOwner_ = std::move(owner); }

  private:
    // Runs call(export) inside a module call of the driver; 0 when the driver
    // or the export is missing.
    template <typename Fn, typename Call> int WithExport(const std::string& name, Call call);

    MainWindowSender sender_;
    std::function<bool()> statusOwner_;
    GLOBALDATA global_{};
    std::vector<std::uint8_t> data_, valid_, previous_;
    std::int64_t cachedStart_ = 0, cachedLength_ = 0;
    std::int64_t previousStart_ = 0, previousLength_ = 0;
};

// The address of the line under the caret in the disassembly mode, -1 when
// the page has no instruction or source entry there.
std::int64_t DisasmCaretAddress(const DumpState& s);

} // namespace kiv::memview
