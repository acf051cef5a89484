/*
 * Caches a page of bytes for a memory view, builds the line list of a disassembly view, and passes
 * requests on to the driver. Memory reads and writes travel as a call block in a message to the
 * main window, while the other exports are looked up in the driver module and called directly with
 * a freshly copied global table. The cache is one contiguous address range with a flag per byte;
 * the row, byte and change queries look only at that range, so a page must be fetched before they
 * give results. A snapshot taken before a new fetch lets old and new bytes be compared by address.
 * The disassembly page lives in the caller's state instead of the cache.
 */
#include "memview/DumpPageModel.h"

#include "memview/DumpText.h"
#include "platform/core/ModuleLoader.h"
#include "platform/core/MessageBus.h"
#include "shared/HostHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kiv::memview {

MainWindowSender DefaultMainWindowSender() {
    // The frame window is looked up at each send, so the sender can be created before the frame is
    // registered.
    return [](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return ::SendMessage(GetMainFrameWindow(), message, wParam, lParam);
    };
}

// The reply is a 4-byte count followed by records of size, line and text. For the text "ab" the
// size field is 7: four bytes of line, two letters and the NUL. The record at offset 4 then has
// its text at 12 and the next record starts at 15. Records read before a malformed one are kept.
std::vector<SourceRecord> ParseSourceReply(const std::uint8_t* reply, std::size_t size) {
    std::vector<SourceRecord> records;
    if (!reply || size < 4) return records;
    std::uint32_t count = 0;
    std::memcpy(&count, reply, 4);
    std::size_t pos = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        // pos never passes size, so this subtraction can't wrap around.
        if (size - pos < 8) break;
        std::uint32_t recordSize = 0, line = 0;
        // Fields are copied out with memcpy because records have arbitrary lengths and may start
        // at unaligned offsets.
        std::memcpy(&recordSize, reply + pos, 4);
        std::memcpy(&line, reply + pos + 4, 4);
        // The size counts from the line field: the line and at least a NUL.
        if (recordSize < 5 || recordSize > size - pos - 4) break;
        const std::size_t textStart = pos + 8;
        const std::size_t textEnd = pos + 4 + recordSize;
        const void* nul = std::memchr(reply + textStart, 0, textEnd - textStart);
        if (!nul) break;
        records.push_back({static_cast<int>(line), reinterpret_cast<const char*>(reply + textStart)});
        pos = textEnd;
    }
    return records;
}

CDumpPageModel::CDumpPageModel(MainWindowSender sender)
    : sender_(std::move(sender)), data_(kInitialCapacity, 0), valid_(kInitialCapacity, 0),
      previous_(kInitialCapacity, 0) {}

// Without a sender the result is 0, which the read and write calls below return as failure.
LRESULT CDumpPageModel::SendToMain(UINT message, WPARAM wParam, LPARAM lParam) const {
    return sender_ ? sender_(message, wParam, lParam) : 0;
}

bool CDumpPageModel::GetGlobalData() {
    GLOBALDATA* table = nullptr;
    SendToMain(UM_GET_GLOBALDATA, 0, reinterpret_cast<LPARAM>(&table));
    if (!table) return false;
    // The copy is shallow: pSystemState still points at the shared state, so writes through it are
    // seen outside this model. If no table comes back, the earlier copy stays in place.
    std::memcpy(&global_, table, sizeof(GLOBALDATA));
    return true;
}

int CDumpPageModel::ReadMemory(const std::string& exportName, std::int64_t address, std::uint8_t* data,
                               std::uint8_t* valid, std::uint32_t count) {
    if (exportName.empty() || address < 0) return 0;
    // The block and the buffers it points to belong to the caller's side, so the sender must have
    // finished with them when it returns. That holds for SendMessage but would not for a posted
    // message.
    _DriverCallBlock block{count, static_cast<std::uint32_t>(address), 0, data, valid};
    return static_cast<int>(SendToMain(UM_CALL_DRIVER_EXPORT, reinterpret_cast<WPARAM>(exportName.c_str()),
                                       reinterpret_cast<LPARAM>(&block)));
}

int CDumpPageModel::WriteMemory(const std::string& exportName, std::int64_t address, const std::uint8_t* data,
                                std::uint32_t count) {
    if (exportName.empty() || address < 0) return 0;
    // Reads and writes share one block type, so the const has to be cast away; a write passes no
    // flag array.
    _DriverCallBlock block{count, static_cast<std::uint32_t>(address), 0, const_cast<std::uint8_t*>(data),
                           nullptr};
    return static_cast<int>(SendToMain(UM_CALL_DRIVER_EXPORT, reinterpret_cast<WPARAM>(exportName.c_str()),
                                       reinterpret_cast<LPARAM>(&block)));
}

// The global table is fetched anew for each call, so the driver handle and state are current. The
// guard must live until call returns, since it covers both the lookup and the use of the function
// pointer. A result of 0 can also be the export's own return value.
template <typename Fn, typename Call> int CDumpPageModel::WithExport(const std::string& name, Call call) {
    if (name.empty() || !GetGlobalData()) return 0;
    const _SystemState* state = global_.pSystemState;
    if (!state || state->hDriver == 0) return 0;
    kiv::ModuleCall guard(state->hDriver);
    if (!guard.ok()) return 0;
    Fn fn = kiv::FindExportAs<Fn>(state->hDriver, name.c_str());
    if (!fn) return 0;
    return call(fn);
}

int CDumpPageModel::CallExport(const std::string& name, int a) {
    // The name is cast to this signature unchecked, so the caller must pass an export that really
    // takes these arguments.
    return WithExport<int (*)(GLOBALDATA*, int)>(name, [&](auto fn) { return fn(&global_, a); });
}

int CDumpPageModel::CallExport2(const std::string& name, int a, int b) {
    return WithExport<int (*)(GLOBALDATA*, int, int)>(name, [&](auto fn) { return fn(&global_, a, b); });
}

int CDumpPageModel::GetBreakPoint(std::int64_t address) {
    if (address < 0) return 0;
    // The lambda runs only after WithExport has refreshed the table and found pSystemState
    // non-null, so the bank can be read here without another test.
    return WithExport<PFN_GetBreakPoint>(kGetBreakPoint, [&](auto fn) {
        return fn(&global_, global_.pSystemState->nPcBank, static_cast<int>(address));
    });
}

int CDumpPageModel::SetBreakPoint(std::int64_t address) {
    if (address < 0) return 0;
    return WithExport<PFN_SetBreakPoint>(kSetBreakPoint, [&](auto fn) {
        return fn(&global_, global_.pSystemState->nPcBank, static_cast<int>(address), 1);
    });
}

int CDumpPageModel::CmdHere(std::int64_t address) {
    if (address < 0) return 0;
    return WithExport<PFN_Cmd_Here>(kCmd_Here, [&](auto fn) {
        return fn(&global_, global_.pSystemState->nPcBank, static_cast<int>(address));
    });
}

int CDumpPageModel::CmdNewPC(std::int64_t address) {
    if (address < 0) return 0;
    return WithExport<PFN_Cmd_NewPC>(kCmd_NewPC, [&](auto fn) {
        return fn(&global_, global_.pSystemState->nPcBank, static_cast<int>(address));
    });
}

int CDumpPageModel::GetVariable(const DumpState& s, std::int64_t address, std::string& name) {
    name.clear();
    char buffer[256] = {};
    const int result = WithExport<PFN_GetVariable>(FieldText(s.memory.szVariableExport), [&](auto fn) {
        return fn(&global_, static_cast<int>(address), buffer);
    });
    // The name is filled only on a nonzero result, and the bounded length copes with a buffer that
    // has no NUL.
    if (result) name.assign(buffer, strnlen(buffer, sizeof buffer));
    return result;
}

int CDumpPageModel::LineDisassemble(const DumpState& s, std::int64_t address, std::uint32_t& length,
                                    std::string& text) {
    // The extra zeroed byte leaves room for a NUL after a text of full length.
    char buffer[kDisasmLineTextSize + 1] = {};
    _DisasmLineRequest request{static_cast<std::uint32_t>(s.topAddress), s.pageLines,
                               static_cast<int>(address), 0, buffer};
    const int result = WithExport<PFN_LineDiassemble>(FieldText(s.disasm.szLineExport),
                                                      [&](auto fn) { return fn(&global_, &request); });
    // Length and text are set even when the call fails; with a missing export they are 0 and
    // empty, so callers must look at the result first.
    length = request.nLength;
    text.assign(buffer, strnlen(buffer, kDisasmLineTextSize));
    return result;
}

// ---------------------------------------------------------------- cache

void CDumpPageModel::Clear() {
    // A cached length of 0 makes the next fetch read again. The buffers keep their size.
    cachedStart_ = cachedLength_ = previousStart_ = previousLength_ = 0;
    std::fill(data_.begin(), data_.end(), 0);
    std::fill(valid_.begin(), valid_.end(), 0);
    std::fill(previous_.begin(), previous_.end(), 0);
}

int CDumpPageModel::FetchPage(const DumpState& s, std::int64_t start, std::int64_t count, bool force) {
    const std::int64_t end = s.EndAddress();
    if (s.mode == kModeDisasm || start < 0 || start > end || count <= 0) return 0;
    // Trims the request to the end of the space: with end 0xFFFF, a request for 32 bytes at 0xFFF0
    // becomes 16.
    if (count > end - start + 1) count = end - start + 1;
    // A request that lies wholly inside the cached range is answered without reading; a partial
    // overlap replaces the whole range.
    if (!force && cachedLength_ > 0 && start >= cachedStart_ && start + count <= cachedStart_ + cachedLength_)
        return 1;
    cachedStart_ = start;
    cachedLength_ = count;
    // The buffers only grow, and all three keep the same size. They can be longer than the cached
    // range, so cachedLength_ and not the vector size marks its end.
    if (static_cast<std::size_t>(count) > data_.size()) {
        data_.assign(count, 0);
        valid_.assign(count, 0);
        previous_.assign(count, 0);
    }
    // Old flags are dropped before the read, so a byte the read doesn't mark never passes for one
    // of the new page.
    std::fill(valid_.begin(), valid_.begin() + count, 0);
    if (s.mode == kModeFile) {
        if (!s.hasImage || start + count > static_cast<std::int64_t>(s.image.size())) return 0;
        std::memcpy(data_.data(), s.image.data() + start, count);
        std::fill(valid_.begin(), valid_.begin() + count, 1);
        return 1;
    }
    return ReadMemory(FieldText(s.memory.szReadExport), start, data_.data(), valid_.data(),
                      static_cast<std::uint32_t>(count));
}

// A false result covers both an address outside the cache and a byte that couldn't be read; out is
// 0 in either case.
bool CDumpPageModel::GetByte(std::int64_t address, std::uint8_t& out) const {
    out = 0;
    if (address < cachedStart_ || address >= cachedStart_ + cachedLength_) return false;
    const std::size_t i = static_cast<std::size_t>(address - cachedStart_);
    if (valid_[i] != 1) return false;
    out = data_[i];
    return true;
}

bool CDumpPageModel::GetRow(const DumpState& s, std::int64_t address, std::uint8_t* data, std::uint8_t* valid,
                            std::int64_t count) const {
    // The row must lie entirely in the cache, otherwise nothing is copied.
    if (count < 0 || address < cachedStart_ || address + count > cachedStart_ + cachedLength_) return false;
    const std::size_t off = static_cast<std::size_t>(address - cachedStart_);
    std::memcpy(data, data_.data() + off, count);
    std::memcpy(valid, valid_.data() + off, count);
    // Lays the pending edit over the row so it is visible before it is committed. The cache and
    // the valid flag are not changed, and a negative edit address never matches, because cached
    // addresses start at 0 or above.
    if (s.editAddress >= address && s.editAddress < address + count)
        data[s.editAddress - address] = s.editByte;
    return true;
}

// Must run before the fetch that brings the new bytes, as that fetch overwrites data_. With
// nothing cached, the earlier snapshot is kept.
void CDumpPageModel::Snapshot() {
    if (cachedLength_ == 0) return;
    previous_ = data_;
    previousStart_ = cachedStart_;
    previousLength_ = cachedLength_;
}

bool CDumpPageModel::IsChanged(std::int64_t address) const {
    if (address < cachedStart_ || address >= cachedStart_ + cachedLength_) return false;
    if (address < previousStart_ || address >= previousStart_ + previousLength_) return false;
    // Each side is indexed from its own start, so the comparison still works after scrolling. With
    // a snapshot from 0x100 and a cache from 0x110, address 0x118 compares data_[0x08] with
    // previous_[0x18]. Addresses missing from either range count as unchanged.
    return data_[address - cachedStart_] != previous_[address - previousStart_];
}

void CDumpPageModel::ChangedMarks(std::int64_t address, int count, std::uint16_t* out) const {
    for (int i = 0; i < count; ++i)
        out[i] = IsChanged(address + i) ? 4 : 1;
}

// Sends the pending edit to where the mode keeps its bytes: the target through the write export,
// or the loaded image. The edit fields in the state are not reset here, and a false result means
// that nothing was stored.
bool CDumpPageModel::CommitEdit(DumpState& s) {
    const std::int64_t address = s.editAddress;
    if (address < 0 || address > s.EndAddress()) return false;
    switch (s.mode) {
    case kModeDump:
    case kModeBit:
        if (WriteMemory(FieldText(s.memory.szWriteExport), address, &s.editByte, 1) == 0) return false;
        // The control shows the byte it wrote at once, not the value it held
        // before until the next refresh; other windows see it then.
        if (address >= cachedStart_ && address < cachedStart_ + cachedLength_) {
            const std::size_t i = static_cast<std::size_t>(address - cachedStart_);
            data_[i] = s.editByte;
            valid_[i] = 1;
        }
        return true;
    case kModeFile:
        if (!s.hasImage || address >= static_cast<std::int64_t>(s.image.size())) return false;
        s.image[address] = s.editByte;
        return true;
    default:
        return false;
    }
}

void CDumpPageModel::InvertBit(const DumpState& s, std::int64_t address) {
    if (s.mode == kModeFile || address < 0 || address > s.EndAddress()) return;
    std::uint8_t value = 0, valid = 0;
    // Reads the current value from the target instead of the cache, and writes nothing if that
    // read fails.
    if (!ReadMemory(FieldText(s.memory.szReadExport), address, &value, &valid, 1) || valid != 1) return;
    // A bit occupies a whole byte here: 0 becomes 1, and any other value becomes 0.
    const std::uint8_t inverted = value == 0 ? 1 : 0;
    WriteMemory(FieldText(s.memory.szWriteExport), address, &inverted, 1);
}

// ---------------------------------------------------------------- disassembly

std::int64_t DisasmCaretAddress(const DumpState& s) {
    // The caret line counts from the first visible line, so both are added to index the page. A
    // source line carries the address of the instruction it precedes, and the caret gives the same
    // address on either.
    const std::int64_t index = s.firstVisible + s.caretLine;
    if (index < 0 || index >= static_cast<std::int64_t>(s.lines.size())) return -1;
    if (s.lines[index].kind == kLineEmpty) return -1;
    return s.lines[index].address;
}

// First turns a scroll beyond the built lines into a new top address, then rebuilds the page if it
// no longer fits. texts and lines are parallel arrays, so an entry must be added to both.
void CDumpPageModel::BuildDisasmPage(DumpState& s, bool force) {
    const std::int64_t count = static_cast<std::int64_t>(s.texts.size());
    bool fixed = false;
    if (s.firstVisible < 0) {
        // Scrolling above the page steps back one byte, not one instruction, and stops at 0.
        s.topAddress = std::max<std::int64_t>(0, s.topAddress - 1);
        s.firstVisible = 0;
        fixed = true;
    } else if (count >= s.pageLines && count < s.pageLines + s.firstVisible) {
        // The second instruction line at or after the first visible index.
        int seen = 0;
        for (std::int64_t i = s.firstVisible; i < count; ++i)
            if (s.lines[i].kind == kLineInstruction && ++seen == 2) {
                s.topAddress = s.lines[i].address;
                break;
            }
        s.firstVisible = 0;
        fixed = true;
    }
    // A page shorter than the view is rebuilt on every call, which includes one cut off by the end
    // of the space.
    const bool differs = s.lines.empty() || s.lines.front().address != s.topAddress;
    if (force || differs || count == 0 || count < s.pageLines) {
        s.texts.clear();
        s.lines.clear();
        const std::int64_t end = s.EndAddress();
        // The inner max keeps the upper bound at 0 or more, since std::clamp requires the lower
        // bound not to exceed it.
        std::int64_t addr = std::clamp<std::int64_t>(s.topAddress, 0, std::max<std::int64_t>(0, end));
        s.topAddress = addr;
        // The loop counts instructions, not lines. Source lines come on top, so the page can be
        // longer than the view, and firstVisible scrolls within that surplus.
        for (int n = 0; n < s.pageLines; ++n) {
            if (s.sourceDisplay) {
                // The buffer starts zeroed, so a request nobody answers reads as a count of 0 and
                // adds no lines.
                std::vector<std::uint8_t> reply(kSourceReplySize, 0);
                SendToMain(UM_EDIT_GET_SRC_FILE_TEXT, static_cast<WPARAM>(addr),
                           reinterpret_cast<LPARAM>(reply.data()));
                for (auto& r : ParseSourceReply(reply.data(), reply.size())) {
                    s.texts.push_back("  " + r.text);
                    s.lines.push_back({kLineSource, addr, r.line});
                }
            }
            std::uint32_t length = 0;
            std::string text;
            if (LineDisassemble(s, addr, length, text)) {
                s.texts.push_back("  " + text);
                s.lines.push_back({kLineInstruction, addr, 0});
                // A reported length of 0 still advances by one byte, so the same address isn't
                // listed again.
                const std::int64_t next = addr + std::max<std::uint32_t>(length, 1);
                if (next > end) break;
                addr = next;
            }
        }
    }
    // Only a moved page updates the status, and only after the rebuild, because the caret address
    // comes from the new lines.
    if (fixed) SetStatus(s, "Disasm", DisasmCaretAddress(s));
}

void CDumpPageModel::SetStatus(const DumpState& s, const std::string& kindText, std::int64_t address) {
    // The owner is asked first, so a window without the caret neither sends a message nor
    // overwrites the text of the one that has it.
    if ((statusOwner_ && !statusOwner_()) || !GetGlobalData() || !global_.pSystemState) return;
    // With no line under the caret (an empty page) there is no address to name.
    const std::string where = address >= 0 ? FormatAddress(s.AddressFormat(), s.HeadChars(), address) : "";
    const std::string text = kindText + ":" + where;
    _SystemState* state = global_.pSystemState;
    // snprintf cuts the text to the field and always ends it with a NUL. The text goes into the
    // shared state before the message is sent, since the message itself carries none.
    std::snprintf(state->szCaretStatus, sizeof state->szCaretStatus, "%s", text.c_str());
    SendToMain(UM_SET_STATUS_TEXT, 0, 0);
}

} // namespace kiv::memview
