/*
 * Opens the driver's dialogs and turns their results into return values, changed requests or
 * emulator commands. Each function checks that the driver is ready, fills a form, shows it through
 * ShowDriverDialog and reads it only after OK. The form is held by a unique_ptr in the caller, so
 * its fields can still be read once the modal loop has ended. Functions that start a run check for
 * refusal before they ask anything.
 */
#include "driver/dialogs/DriverDialogs.h"

#include "driver/HostBlock.h"
#include "driver/Tq38Driver.h"
#include "driver/dialogs/AddressDialogs.h"
#include "driver/dialogs/BreakPointDialogs.h"
#include "driver/dialogs/DialogHost.h"
#include "platform/ui/QtText.h"
#include "plugin-common/GlobalAccess.h"

#include <memory>

namespace kiv::driver {

namespace {

struct Options {
    int valueModel = 0, inputModel = 0, hexDisplay = 0;
};

Options OptionsOf(GLOBALDATA* p) {
    Options o;
    // Without a general option record the three settings stay 0.
    if (const _GeneralOption* g = kiv::plugin::GetGeneralOption(p)) {
        o.valueModel = g->ValueModel;
        o.inputModel = g->InputModel;
        o.hexDisplay = g->HexDisplay;
    }
    return o;
}

} // namespace

bool AskRange(GLOBALDATA* p, RangeRequest& range) {
    if (!Ready(p)) return false;
    auto form = std::make_unique<TFrm_DataRange>(HostOwner(p), HostMainWindow(p));
    // The title arrives in GBK and has to be converted for Qt.
    form->Prepare(kiv::ui::FromGbk(range.title), range.valueModel, range.hexDisplay, range.inputModel,
                  range.maxAddress, range.start, range.length);
    // Cancel leaves the request as the caller filled it, since its fields are written only below.
    if (ShowDriverDialog(p, *form) != kiv::ui::mrOk) return false;
    range.start = form->Address();
    range.length = form->Length();
    return true;
}

bool AskFill(GLOBALDATA* p, FillRequest& fill) {
    if (!Ready(p)) return false;
    auto form = std::make_unique<TFrm_FillMemory>(HostOwner(p), HostMainWindow(p));
    form->Set_ValueModel(fill.valueModel);
    form->Set_HexDisplay(fill.hexDisplay);
    form->Set_MaxAddress(fill.maxAddress);
    form->Set_FillType(fill.type);
    form->Set_FillValue(int(fill.value));
    form->Set_SAddress(fill.start);
    form->Set_EAddress(fill.end);
    form->Set_InputModel(fill.inputModel);
    if (ShowDriverDialog(p, *form) != kiv::ui::mrOk) return false;
    fill.start = form->_SAddress();
    fill.end = form->_EAddress();
    fill.type = form->_FillType();
    fill.value = form->_FillValue();
    return true;
}

static bool AskCodeAddress(GLOBALDATA* p, const DebugInfoReader& reader, std::uint32_t& address) {
    const Options o = OptionsOf(p);
    auto form = std::make_unique<TFrm_GoTo>(HostOwner(p), HostMainWindow(p), true);
    // The address serves as the preset and, after OK, as the result; Cancel leaves it unchanged.
    form->Prepare(o.valueModel, o.inputModel, o.hexDisplay, 0xFFFF, address);
    form->Load(p, reader, vrCode, 0, address);
    if (ShowDriverDialog(p, *form) != kiv::ui::mrOk) return false;
    address = form->Address();
    return true;
}

bool AskBreakAddress(GLOBALDATA* p, const DebugInfoReader& reader, std::uint32_t& address) {
    if (!Ready(p)) return false;
    return AskCodeAddress(p, reader, address);
}

int GoTo(GLOBALDATA* p, const DebugInfoReader& reader, GoToSpace space, int address) {
    // Not being ready gives the same -1 as Cancel, because 0 is a valid address.
    if (!Ready(p)) return -1;
    const Options o = OptionsOf(p);
    // Code and XData span 64K; the other spaces, PData among them, end at FFH.
    const std::uint32_t largest = space == GoToSpace::Code || space == GoToSpace::XData ? 0xFFFF : 0xFF;
    auto form = std::make_unique<TFrm_GoTo>(HostOwner(p), HostMainWindow(p), false);
    form->Prepare(o.valueModel, o.inputModel, o.hexDisplay, largest, static_cast<std::uint32_t>(address));
    form->FFrame_VariableList()->_Address = static_cast<std::uint32_t>(address);
    // The cast relies on GoToSpace having the same numbers as TVarRange, so the two must be
    // renumbered together.
    form->Load(p, reader, static_cast<TVarRange>(space), 0,
               static_cast<std::uint32_t>(State(p).nPcAddress) & 0xFFFF);
    if (ShowDriverDialog(p, *form) != kiv::ui::mrOk) return -1;
    return static_cast<int>(form->Address());
}

int ExecuteTo(Tq38Driver& driver, GLOBALDATA* p, const DebugInfoReader& reader) {
    if (!Ready(p) || driver.Refused(p, true)) return 0;
    // The program counter is the preset, cut to 16 bits to fit the code space.
    std::uint32_t address = static_cast<std::uint32_t>(State(p).nPcAddress) & 0xFFFF;
    if (!AskCodeAddress(p, reader, address)) return 0;
    return driver.RunCommand(p, "Cmd_Here", address, nullptr, 0);
}

int WriteRepeatCount(Tq38Driver& driver, GLOBALDATA* p) {
    // No dialog for a target that could not run anyway.
    if (!Ready(p) || driver.Refused(p, true)) return 0;
    auto form = std::make_unique<TFrm_BPCount>(HostOwner(p));
    form->SetCount(PassCount(State(p)));
    if (ShowDriverDialog(p, *form) != kiv::ui::mrOk) return 0;
    // The count is stored in the host's state before the run, so the next dialog opens with it
    // even if the command fails.
    PassCount(State(p)) = form->Count();
    // The count goes in the first byte and the second is 0: a count of 200 is sent as C8H, 00H.
    // The 0-255 range of the dialog is what lets it fit.
    const std::uint8_t payload[] = {static_cast<std::uint8_t>(PassCount(State(p))), 0};
    return driver.RunCommand(p, "Cmd_Run", 0, payload, 2);
}

int BreakPointManager(Tq38Driver& driver, GLOBALDATA* p, const DebugInfoReader& reader) {
    if (!Ready(p) || driver.Refused(p, false)) return 0;
    auto form = std::make_unique<TFrm_BPManager>(driver, HostOwner(p));
    // Rows and control bytes are loaded before the form shows.
    form->Load(p, reader);
    return ShowDriverDialog(p, *form) == kiv::ui::mrOk ? 1 : 0;
}

} // namespace kiv::driver
