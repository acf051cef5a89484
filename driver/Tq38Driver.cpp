/*
 * Runs the emulator session and supplies the shared pieces the other exports build on. DriveInit
 * clears the work buffer, settles the port, resets the session record, publishes the register
 * lists and window items and then opens the link; DriveFree closes the link and blanks the texts.
 * Every request goes through Exchange, which passes the link the work buffer and the protocol
 * state of the session record. An export asks Refused first and only then takes a BusyScope,
 * because both use the same busy flag.
 */
#include "driver/Tq38Driver.h"

#include "abi/Messages.h"
#include "driver/DeviceLibrary.h"
#include "driver/DriverTexts.h"
#include "driver/HostBlock.h"
#include "platform/core/Paths.h"
#include "platform/core/MessageBus.h"
#include "plugin-common/GlobalAccess.h"
#include "plugin-common/ModuleFunction.h"

#include <atomic>
#include <cstring>

namespace kiv::driver {

namespace {

// Builds one memory window record from its name: "XData" gives the lower name "xdata", the menu
// text "XData(&3)" and the exports "Read_XData", "Write_XData" and so on. The host finds the
// exports by these texts, so the name must match the exported functions.
_MemoryItem MemoryItem(const char* name, std::uint32_t high, std::uint8_t kind) {
    _MemoryItem m{};
    static const char* const kMenus[][2] = {{"IData", "IData(&1)"}, {"Data", "Data(&2)"},
                                            {"XData", "XData(&3)"}, {"PData", "PData(&4)"},
                                            {"Code", "Code(&5)"},   {"Bit", "Bit(&6)"}};
    std::string menu;
    // A name missing from kMenus leaves menu empty, and with it both the menu text and the
    // caption.
    for (const auto& row : kMenus)
        if (std::strcmp(row[0], name) == 0) menu = row[1];
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    SetText(m.szName, name);
    SetText(m.szLowerName, lower);
    SetText(m.szMenuText, menu);
    SetText(m.szCaption, menu);
    m.nLowAddress = 0;
    m.nHighAddress = high;
    m.nCellKind = kind;
    m.nAddrFormat = 1;
    m.nHeadWidth = 6;
    std::string n = name;
    SetText(m.szReadExport, "Read_" + n);
    SetText(m.szWriteExport, "Write_" + n);
    SetText(m.szLoadExport, "Load_" + n);
    SetText(m.szSaveExport, "Save_" + n);
    SetText(m.szGotoExport, "Goto_" + n);
    SetText(m.szVariableExport, "GetVariable_" + n);
    SetText(m.szFillExport, "Fill_" + n);
    return m;
}

_RegisterItem RegisterItem(const char* group, const char* name, std::uint8_t type) {
    _RegisterItem r{};
    SetText(r.szGroup, group);
    SetText(r.szName, name);
    r.nType = type;
    std::string n = name;
    r.bMain = (n == "PSW" || n == "A" || n == "B") ? 1 : 0;
    // Parentheses cannot stand in a function name, so "DPTR(S)" maps to Read_DPTRS and Write_DPTRS
    // while the list still shows the name as given.
    std::string exportName = n == "DPTR(S)" ? "DPTRS" : n;
    SetText(r.szReadExport, "Read_" + exportName);
    SetText(r.szWriteExport, "Write_" + exportName);
    return r;
}

} // namespace

bool IsValidPortSettings(const DrivePortSettings& s) {
    // The bytes come from the registry and may lack a terminator, so the scan stops at the field
    // size. A length of 8 means no NUL was found.
    std::size_t len = strnlen(s.portName, sizeof s.portName);
    if (len == sizeof s.portName) return false;
    // An empty name is what a session in which no port answered leaves behind;
    // a parallel choice saved then must still hold.
    if (len != 0 && !SerialTransport::IsValidPortName(std::string_view(s.portName, len))) return false;
    if (s.lptBase != 0 && s.lptBase != 0x378 && s.lptBase != 0x278 && s.lptBase != 0x3BC) return false;
    return s.interface == 0 || s.interface == 1;
}

// Scopes may nest: the outer one saves 0 and sets 1, an inner one saves 1 and puts 1 back, and
// only the outer destructor returns the flag to 0. This holds as long as scopes end in reverse
// order.
BusyScope::BusyScope(_SystemState& s) : s_(s) {
    previous_ = std::atomic_ref<std::int32_t>(s_.nDriverBusy).exchange(1);
}

BusyScope::~BusyScope() {
    std::atomic_ref<std::int32_t>(s_.nDriverBusy).store(previous_);
}

// bindStopRequest_ has to look at the options before they are moved into link_. Members are
// initialised in declaration order, so it must stay declared ahead of link_.
Tq38Driver::Tq38Driver(LinkOptions options)
    : bindStopRequest_(!options.stopRequested), link_(std::move(options)),
      libraryFolder_(DeviceLibrary::DefaultFolder()) {}

// Offline means the whole status word is 0, whereas the other two tests mask the low three bits. A
// status of 8 is therefore neither offline, running nor settled, and 9 counts as running.
bool Tq38Driver::IsOffline(const _SystemState& s) {
    return s.nDriverStatus[1] == 0;
}

bool Tq38Driver::IsRunning(const _SystemState& s) {
    return (s.nDriverStatus[1] & 7) == 1;
}

bool Tq38Driver::IsSettled(const _SystemState& s) {
    int state = s.nDriverStatus[1] & 7;
    return state == 2 || state == 3 || state == 4 || state == 6 || state == 7;
}

// The busy test also sees a flag set by the caller itself, so an export must call this before it
// creates its BusyScope.
bool Tq38Driver::Refused(GLOBALDATA* p, bool stoppedOnly) {
    _SystemState& s = State(p);
    if (std::atomic_ref<std::int32_t>(s.nDriverBusy).load()) return true;
    if (IsOffline(s)) return true;
    return stoppedOnly && IsRunning(s);
}

void Tq38Driver::StoreStatus(GLOBALDATA* p, int result) {
    // A link failure is no status byte, so the last one received stays in force.
    if (result != kLinkFailed) LastStatus(State(p)) = result;
}

void Tq38Driver::ClearCache(GLOBALDATA* p) {
    // The range holds the images together with their valid flags and ends at 8208 + 263680 =
    // 271888, where config begins. Port settings, config and breakpoint flags are kept.
    std::memset(reinterpret_cast<std::uint8_t*>(&Work(p)) + kCacheOffset, 0, kCacheSize);
}

int Tq38Driver::Exchange(GLOBALDATA* p, EmulatorLink::Exchange exchange, EmulatorRequest request,
                         std::uint32_t address, std::uint32_t length) {
    _SystemState& s = State(p);
    return link_.ExchangeNamed(exchange, EarlierProtocol(s), Suppressed(s), Work(p).port.interface,
                               request.name(), address, length, reinterpret_cast<std::uint8_t*>(&Work(p)));
}

int Tq38Driver::Read(GLOBALDATA* p, EmulatorRequest request, std::uint32_t address, std::uint32_t length) {
    return Exchange(p, EmulatorLink::Exchange::Read, request, address, length);
}

int Tq38Driver::ReadInto(GLOBALDATA* p, EmulatorRequest request, std::uint32_t address,
                         std::uint32_t length) {
    return Exchange(p, EmulatorLink::Exchange::ReadInto, request, address, length);
}

int Tq38Driver::Write(GLOBALDATA* p, EmulatorRequest request, std::uint32_t address, std::uint32_t length) {
    return Exchange(p, EmulatorLink::Exchange::Write, request, address, length);
}

static _MessageLineItem LineRecord(std::string_view text, int level) {
    _MessageLineItem item;
    // Clears the padding too, since the record is handed as raw memory to another window.
    std::memset(&item, 0, sizeof item);
    item.nLevel = level;
    SetText(item.szMessage, text);
    return item;
}

void Tq38Driver::ReportToBuildPane(GLOBALDATA* p, std::string_view text, int level) {
    _SystemState& s = State(p);
    ::SendMessage(s.hMainWnd, UM_SHOW_BUILD_PANE, 0, 0);
    // The record lives on this stack frame. SendMessage returns only once the window has handled
    // it, so the pointer holds; a posted message would outlive it.
    _MessageLineItem item = LineRecord(text, level);
    if (_PaneTable* panes = kiv::plugin::GetPaneTable(p))
        ::SendMessage(panes->hMessageWnd, UM_ADD_MESSAGE_LINE, 0, reinterpret_cast<LPARAM>(&item));
}

void Tq38Driver::ReportToDebugPane(GLOBALDATA* p, std::string_view text, int level) {
    _SystemState& s = State(p);
    ::SendMessage(s.hMainWnd, UM_SHOW_DEBUG_MESSAGE_PANE, 0, 0);
    _MessageLineItem item = LineRecord(text, level);
    if (_PaneTable* panes = kiv::plugin::GetPaneTable(p))
        ::SendMessage(panes->hDebugMessageWnd, UM_INSERT_MESSAGE_LINE, 0, reinterpret_cast<LPARAM>(&item));
}

void Tq38Driver::NotifyBusyAnimation(GLOBALDATA* p, bool stop) {
    ::SendMessage(State(p).hMainWnd, UM_BUSY_ANIMATION, stop ? 1 : 0, 2);
}

void Tq38Driver::WriteRegisterLists(GLOBALDATA* p) {
    _RegisterTable* table = kiv::plugin::GetRegisterTable(p);
    if (!table) return;
    static const char* const kList1[] = {"R0", "R1",  "R2", "R3", "R4", "R5",  "R6",
                                         "R7", "PSW", "A",  "B",  "SP", "DPH", "DPL"};
    int n = 0;
    for (const char* name : kList1)
        table->List1[n++] = RegisterItem(kTextRegGroup, name, 3);
    table->nList1Count = n;

    static const char* const kList2Bytes[] = {"R0", "R1", "R2",  "R3", "R4", "R5",
                                              "R6", "R7", "PSW", "A",  "B",  "SP"};
    // In the order of the PSW bits, from P at bit 0 to C at bit 7.
    static const char* const kList2Bits[] = {"P", "F1", "OV", "RS0", "RS1", "F0", "AC", "C"};
    n = 0;
    for (const char* name : kList2Bytes)
        table->List2[n++] = RegisterItem(kTextRegGroup, name, 3);
    table->List2[n++] = RegisterItem(kTextRegGroup, "DPTR", 5);
    table->List2[n++] = RegisterItem(kTextRegGroup, "DPTR(S)", 5);
    for (const char* name : kList2Bits)
        table->List2[n++] = RegisterItem(kTextPswGroup, name, 1);
    // List2 ends up with 12 byte registers, 2 DPTR entries and 8 PSW bits, 22 in all.
    table->nList2Count = n;
}

void Tq38Driver::PublishWindowItems(GLOBALDATA* p) {
    _DisasmItem d{};
    SetText(d.szName, kTextDisasmName);
    SetText(d.szMenuText, kTextDisasmMenu);
    SetText(d.szCaption, kTextDisasmName);
    d.nLowAddress = 0;
    d.nHighAddress = 0xFFFF;
    d.nAddrFormat = 1;
    d.nHeadWidth = 6;
    SetText(d.szLineExport, "LineDiassemble");
    SetText(d.szImmediateExport, "ImmediatelyDiassemble");
    SetText(d.szGotoExport, "Goto_Diassemble");
    HWND main = State(p).hMainWnd;
    ::SendMessage(main, UM_SET_DISASM_ITEMS, reinterpret_cast<WPARAM>(&d), 1);

    // The high addresses are inclusive: 0xFF spans 256 cells and 0xFFFF spans 65536. The count in
    // the message below must equal the array length.
    _MemoryItem items[6] = {MemoryItem("IData", 0xFF, 2),   MemoryItem("Data", 0xFF, 2),
                            MemoryItem("XData", 0xFFFF, 2), MemoryItem("PData", 0xFF, 2),
                            MemoryItem("Code", 0xFFFF, 2),  MemoryItem("Bit", 0xFF, 1)};
    ::SendMessage(main, UM_SET_MEMORY_ITEMS, reinterpret_cast<WPARAM>(items), 6);
}

// Returns 1 only when the link opened. A 0 with both records present still leaves the session
// record, lists and window items set up.
int Tq38Driver::DriveInit(GLOBALDATA* p) {
    _SystemState* sp = kiv::plugin::GetSystemState(p);
    std::uint8_t* buffer = kiv::plugin::GetDriverBuffer(p);
    if (!sp || !buffer) return 0;
    _SystemState& s = *sp;
    DriverWorkBuffer& w = Work(p);
    // An injected stop request is left alone. Otherwise the callback keeps a pointer to the
    // session record, which must live as long as the link may call it.
    if (bindStopRequest_)
        link_.environment().stopRequested = [sp] {
            return std::atomic_ref<std::int32_t>(sp->bStopRequest).load() != 0;
        };

    // This also wipes the port settings and the two window handles, so the settings are written
    // afterwards, and a restart has to run DriveFree first while the handles can still be closed.
    std::memset(buffer, 0, kWorkBufferSize);
    relinkAtMs_ = 0;
    relinkOpened_ = false;
    DrivePortSettings settings{};
    settings.interface = 1;
    SetText(settings.portName, "Com3");
    // Read into a separate record, so a missing or invalid value leaves USB and "Com3" in place.
    // Asking for 15 of the 16 bytes leaves the last byte of the name at its initial 0.
    DrivePortSettings stored{};
    if (kiv::plugin::ReadDriveSetting("TQ38UX", reinterpret_cast<std::uint8_t*>(&stored), 15) &&
        IsValidPortSettings(stored))
        settings = stored;
    // For USB the search result replaces the stored name, even when it is empty.
    if (settings.interface == 1) SetText(settings.portName, link_.FindEmulatorComPort());
    w.port = settings;

    WriteRegisterLists(p);

    s.nDriverInitDone = 1;
    SetText(s.szDriverFile, "TQ38UX.DLL");
    s.nWinPlatform = kiv::plugin::GetPlatform();
    s.bReidentify = 1;
    SetText(s.szDeviceName, "");
    s.nRunState = 1;
    s.bRunInProgress = 1;
    // A non-zero settled state, so that Refused does not take the new session for offline before
    // the emulator has sent a status.
    LastStatus(s) = 2;
    StateChanged(s) = 2;
    GroupRun(s) = 0;
    PassCount(s) = 1;
    std::atomic_ref<std::int32_t>(s.nDriverBusy).store(0);
    s.nDriverPrivate464 = 0;
    // Cleared before OpenLink, or a stop left from an earlier session would still be set while the
    // link opens.
    std::atomic_ref<std::int32_t>(s.bStopRequest).store(0);
    s.nTotalRunTime = 0;
    s.nLastRunTime = 0;
    EarlierProtocol(s) = 0;
    s.nDriverStatus[8] = 0; // +1828
    s.nTargetState = 0;
    SetText(s.szDeviceText[1], "");
    SetText(s.szDeviceText[2], "");
    SetText(s.szUnknownEmulator, "");
    SetText(s.szLinkCaption, "");
    SetText(s.szTargetText, "");
    if (firstInit_) {
        SetText(s.szDeviceText[0], "");
        firstInit_ = false;
    }

    PublishWindowItems(p);

    std::string portName(w.port.portName, strnlen(w.port.portName, sizeof w.port.portName));
    bool opened = link_.OpenLink(w.port.interface, s.nWinPlatform, portName, w.port.lptBase);

    // Shown once per driver object, whether or not the link opened; a restart does not repeat
    // them.
    if (loadMessagesPending_) {
        ReportToDebugPane(p, kTextProtocolLine, 1);
        ReportToDebugPane(p, kTextLoadedLine, 1);
        loadMessagesPending_ = false;
    }
    RefreshStatusTexts(p);
    return opened ? 1 : 0;
}

// Always returns 1; without the records there is nothing to release.
int Tq38Driver::DriveFree(GLOBALDATA* p) {
    _SystemState* sp = kiv::plugin::GetSystemState(p);
    if (!sp || !kiv::plugin::GetDriverBuffer(p)) return 1;
    _SystemState& s = *sp;
    DriverWorkBuffer& w = Work(p);
    link_.CloseLink(w.port.interface);
    if (w.powerDownWnd) ::SendMessage(w.powerDownWnd, WM_CLOSE, 0, 0);
    if (w.dialogWnd) ::SendMessage(w.dialogWnd, WM_CLOSE, 0, 0);
    SetText(s.szDeviceName, "");
    for (auto& text : s.szDeviceText)
        SetText(text, "");
    SetText(s.szLinkCaption, "");
    SetText(s.szTargetText, "");
    SetText(s.szEmulatorStatus, "");
    s.nRunState = 0;
    s.nTotalRunTime = 0;
    s.nLastRunTime = 0;
    s.nTargetState = 0;
    if (_CommandState* flags = kiv::plugin::GetCommandState(p)) std::memset(flags, 0, sizeof *flags);
    return 1;
}

int Tq38Driver::ClearMap(GLOBALDATA* p) {
    if (kiv::plugin::GetDriverBuffer(p)) ClearCache(p);
    return 1;
}

int Tq38Driver::EmulatorFunction(GLOBALDATA* p) {
    // Refuses only when busy or offline; a running target may still be asked.
    if (Refused(p, false)) return 0;
    return FetchEmulatorFunction(p);
}

int Tq38Driver::FetchEmulatorFunction(GLOBALDATA* p) {
    // Held until the reply has been copied out, because the data area is shared by all exchanges.
    BusyScope busy(State(p));
    int result = Read(p, "EmulFunction", 0, 4);
    // Leaves before the copy, so a failed exchange keeps the earlier functionWord.
    if (result == kLinkFailed) return 0;
    StoreStatus(p, result);
    std::memcpy(&Work(p).functionWord, Work(p).data, 4);
    return 1;
}

} // namespace kiv::driver
