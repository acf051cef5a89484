#pragma once
// The emulator driver TQ38UX: its session state and the bodies of its
// exports. The plug-in holds one instance (see Exports.cpp); tests make their
// own with an injected link.
//
// Every export takes the parameter block first. The driver's records live in
// it: the session record (slot 10), the work buffer (slot 15), the command
// flags (slot 6) and the register lists (slot 5).
#include "abi/GlobalData.h"
#include "abi/MessageRecords.h"
#include "driver/EmulatorLink.h"
#include "driver/WorkBuffer.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::driver {

class Tq38Driver {
  public:
    // While the emulator does not answer, the link is restarted at most this often.
    static constexpr std::uint64_t kRelinkIntervalMs = 1000;

    explicit Tq38Driver(LinkOptions options = {});

    EmulatorLink& link() { return link_; }
    // Folder of the device library (the program folder unless a test sets another).
    void SetLibraryFolder(std::string folder) { libraryFolder_ = std::move(folder); }
    const std::string& libraryFolder() const { return libraryFolder_; }
    // Code download after a re-initialised emulator; returns 1 when done.
    std::function<int(GLOBALDATA*)> downloadCode;
    // The code symbol at an address for the status text, "" when none.
    std::function<std::string(GLOBALDATA*, std::uint32_t)> codeSymbol;
    // Shows the power-down status window (state 4 with its slot empty).
    std::function<void(GLOBALDATA*)> showPowerDown;

    // ---- session --------------------------------------------------------------
    int DriveInit(GLOBALDATA* p);
    int DriveFree(GLOBALDATA* p);
    int ClearMap(GLOBALDATA* p);
    int EmulatorFunction(GLOBALDATA* p);

    // ---- memory and registers ----------------------------------------------------
    enum class Space { IData, Data, XData, Code };
    int ReadSpace(GLOBALDATA* p, Space space, _DriverCallBlock* block);
    int WriteSpace(GLOBALDATA* p, Space space, _DriverCallBlock* block);
    int ReadPData(GLOBALDATA* p, _DriverCallBlock* block);
    int WritePData(GLOBALDATA* p, _DriverCallBlock* block);
    int ReadBit(GLOBALDATA* p, _DriverCallBlock* block);
    int WriteBit(GLOBALDATA* p, _DriverCallBlock* block);
    int ReadRn(GLOBALDATA* p, int n, _DriverCallBlock* block);
    int WriteRn(GLOBALDATA* p, int n, _DriverCallBlock* block);
    // Named registers (A, B, PSW, SP, DPL, DPH, DPTR) at their Data address.
    int ReadNamed(GLOBALDATA* p, std::uint32_t address, _DriverCallBlock* block);
    int WriteNamed(GLOBALDATA* p, std::uint32_t address, _DriverCallBlock* block);
    int ReadPswBit(GLOBALDATA* p, int bit, _DriverCallBlock* block);
    int WritePswBit(GLOBALDATA* p, int bit, _DriverCallBlock* block);
    int ReadDptrs(GLOBALDATA* p, _DriverCallBlock* block);
    int ReadSfr(GLOBALDATA* p, _DriverCallBlock* block);
    int WriteSfr(GLOBALDATA* p, _DriverCallBlock* block);

    // ---- run control --------------------------------------------------------------
    int RunCommand(GLOBALDATA* p, EmulatorRequest command, std::uint32_t address, const std::uint8_t* payload,
                   std::size_t n);
    // Sets every breakpoint of group 1-4 as a stop for this run, then runs
    // without the address breakpoints; the stop report clears them again.
    int BreakPointRun(GLOBALDATA* p, int group);
    // One "Write_BP" exchange for the cell at address: type 0 (02 FD),
    // type 1 (value, FE) or type 2 (00 when value is non-zero else 80, then 7F).
    // Stores the status; false on a link failure.
    bool WriteBreakPoint(GLOBALDATA* p, std::uint32_t address, int type, int value);
    int Monitor(GLOBALDATA* p);
    int Reset(GLOBALDATA* p);
    int Init(GLOBALDATA* p);
    int NewPC(GLOBALDATA* p, std::uint32_t address);

    // ---- state polling --------------------------------------------------------------
    int ReadState(GLOBALDATA* p);
    int ReadPC(GLOBALDATA* p);
    int ReadPRRF(GLOBALDATA* p);
    int ReadMessage(GLOBALDATA* p);
    int ResetRunTime(GLOBALDATA* p);
    void RefreshStatusTexts(GLOBALDATA* p);

    // ---- helpers the exports share ----------------------------------------------------
    // Sends the text as a message line: the build pane, or the debug-message
    // pane (inserted at its top).
    void ReportToBuildPane(GLOBALDATA* p, std::string_view text, int level);
    void ReportToDebugPane(GLOBALDATA* p, std::string_view text, int level);
    void NotifyBusyAnimation(GLOBALDATA* p, bool stop);
    // One exchange of the named request; the data area holds the payload or takes the reply.
    int Read(GLOBALDATA* p, EmulatorRequest command, std::uint32_t address, std::uint32_t length);
    int ReadInto(GLOBALDATA* p, EmulatorRequest command, std::uint32_t address, std::uint32_t length);
    int Write(GLOBALDATA* p, EmulatorRequest command, std::uint32_t address, std::uint32_t length);
    void StoreStatus(GLOBALDATA* p, int result);
    void ClearCache(GLOBALDATA* p);
    // "Refuse": busy, offline or (when stoppedOnly) running.
    bool Refused(GLOBALDATA* p, bool stoppedOnly);
    // State of the last status byte.
    static bool IsOffline(const _SystemState& s);
    static bool IsRunning(const _SystemState& s);
    static bool IsSettled(const _SystemState& s);

  private:
    int Exchange(GLOBALDATA* p, EmulatorLink::Exchange exchange, EmulatorRequest request,
                 std::uint32_t address, std::uint32_t length);
    bool IdentifyEmulator(GLOBALDATA* p, std::string& deviceName);
    void HandleTargetStopped(GLOBALDATA* p);
    void UpdateCommandFlags(GLOBALDATA* p);
    // DriveFree and DriveInit; the next try waits kRelinkIntervalMs unless
    // this one found the emulator's port.
    void RestartLink(GLOBALDATA* p);
    void PublishWindowItems(GLOBALDATA* p);
    void WriteRegisterLists(GLOBALDATA* p);
    bool WaitUntilSettled(GLOBALDATA* p);
    // The space exports without their refusal checks (used inside other exports).
    int ReadSpaceUnchecked(GLOBALDATA* p, Space space, _DriverCallBlock* block);
    int WriteSpaceUnchecked(GLOBALDATA* p, Space space, _DriverCallBlock* block);
    // Reads count Data bytes at address into the cache; false on a link failure.
    bool ReadDataBytes(GLOBALDATA* p, std::uint32_t address, std::uint32_t count);
    bool WriteDataByte(GLOBALDATA* p, std::uint32_t address, std::uint8_t value);
    int FetchEmulatorFunction(GLOBALDATA* p);

    bool bindStopRequest_ = false; // no stop request was injected: use the session record's
    EmulatorLink link_;
    std::string libraryFolder_;
    bool loadMessagesPending_ = true; // until the first poll after loading
    bool firstInit_ = true;           // the serial number text is cleared once per load
    bool identifyRejected_ = false;   // the emulator answered but is not in the library
    std::uint64_t relinkAtMs_ = 0;    // no link try before this time after a restart; 0: try at once
    bool relinkOpened_ = false;       // the last restart opened a port: query it at the next poll

    // The status texts as last made, remade only when what they show changed:
    // the poll writes them a hundred times a second.
    struct RunTimeText {
        std::uint32_t time = 0;
        bool made = false;
        std::string text;
        const std::string& For(std::uint32_t quarters);
    };
    RunTimeText totalText_, lastText_;
    struct StatusInputs {
        std::uint32_t pc = 0;
        int style = -1;
        std::string symbol, total, last;
        const char* clock = ""; // one of the fixed texts
        const char* voltage = "";
        bool operator==(const StatusInputs&) const = default;
    };
    StatusInputs statusInputs_;
    std::string statusText_;

    // The code symbol at the PC as last found: finding it copies every
    // symbol list of the debug table, so it is looked for again only when
    // the PC or the table (its place, size or bytes) changed.
    struct CodeSymbolAt {
        bool made = false;
        std::uint32_t pc = 0;
        const std::uint8_t* table = nullptr;
        std::vector<std::uint8_t> image;
        std::string name;
    };
    CodeSymbolAt codeSymbolAt_;
    const std::string& CodeSymbol(GLOBALDATA* p, std::uint32_t pc);
    // What the link caption was made from, and the caption.
    int captionInterface_ = -1, captionLpt_ = -1;
    std::string captionDevice_, caption_;
};

// The status words of the session record (+1796 .. +1832).
inline std::int32_t& EarlierProtocol(_SystemState& s) {
    return s.nDriverStatus[0];
} // +1796
inline std::int32_t& LastStatus(_SystemState& s) {
    return s.nDriverStatus[1];
} // +1800
inline std::int32_t& StateChanged(_SystemState& s) {
    return s.nDriverStatus[3];
} // +1808
inline std::int32_t& GroupRun(_SystemState& s) {
    return s.nDriverStatus[4];
} // +1812
inline std::int32_t& PassCount(_SystemState& s) {
    return s.nDriverStatus[5];
} // +1816
inline std::int32_t& Suppressed(_SystemState& s) {
    return s.nDriverStatus[7];
} // +1824

// Holds the driver's busy flag (+460) for the life of the object, so every
// path out of an export releases it.
class BusyScope {
  public:
    explicit BusyScope(_SystemState& s);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    _SystemState& s_;
    std::int32_t previous_;
};

} // namespace kiv::driver
