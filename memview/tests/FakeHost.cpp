/*
 * Stands in for the main window: it loads the fake driver plug-in, builds the parameter block and
 * answers window messages from them. Driver calls are looked up by export name in the loaded
 * module and run directly, while most other messages are recorded for the test to query. The
 * plug-in's state is reached through a pointer into the module, so it may be used only while the
 * host exists.
 */
#include "memview/tests/FakeHost.h"

#include "abi/DriverExports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kiv::memview::test {

FakeHost::FakeHost() {
    global_ = new GLOBALDATA{};
    kiv::AllocateSharedBuffers(*global_);
    // Without KIV_BIN_DIR the plug-in is looked for in the current directory.
    const char* bin = std::getenv("KIV_BIN_DIR");
    std::string error;
    module_ = kiv::LoadModuleFromPath(std::string(bin ? bin : ".") + "/FakeDumpDriver.so", &error);
    EXPECT_NE(module_, 0u) << error;
    auto stateOf = kiv::FindExportAs<PFN_FakeDriverState>(module_, "FakeDriver_State");
    // A failed load is reported by EXPECT_NE without ending the constructor, so this spare state
    // keeps Driver() usable afterwards.
    static FakeDriverState none{};
    driver_ = stateOf ? stateOf() : &none;
    // The state belongs to the module and may hold values from an earlier host if the module
    // stayed loaded. Clearing comes first, since it would wipe the two defaults set below.
    std::memset(driver_, 0, sizeof *driver_);
    driver_->instructionLength = 3;
    driver_->gotoResult = -1;
    global_->pSystemState->hDriver = module_;
}

FakeHost::~FakeHost() {
    kiv::FreeSharedBuffers(*global_);
    delete global_;
    if (module_) kiv::FreeModule(module_);
}

LRESULT FakeHost::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UM_GET_GLOBALDATA:
        *reinterpret_cast<GLOBALDATA**>(lParam) = global_;
        return 0;
    case UM_CALL_DRIVER_EXPORT: {
        ++driverCalls;
        // The call is already counted when the hook runs, and the export is looked up only
        // afterwards. A missing export also counts and answers 0.
        if (onDriverCall) onDriverCall();
        auto fn = kiv::FindExportAs<PFN_DriverBlock>(module_, reinterpret_cast<const char*>(wParam));
        return fn ? fn(global_, reinterpret_cast<_DriverCallBlock*>(lParam)) : 0;
    }
    case UM_EDIT_GET_SRC_FILE_TEXT: {
        recorded_.push_back({message, wParam, lParam, {}});
        if (sourceReply) {
            auto bytes = sourceReply(static_cast<std::uint32_t>(wParam));
            std::memcpy(reinterpret_cast<void*>(lParam), bytes.data(),
                        std::min<std::size_t>(bytes.size(), 10240));
        }
        return 0;
    }
    case UM_CLEAN_TERMINATE:
        recorded_.push_back({message, wParam, lParam, {}});
        // The stop flag is set before the message returns, so the sender can see it right after
        // sending.
        AtomicField(global_->pSystemState->bStopRequest).store(1);
        return 0;
    case UM_ADD_WATCH_EXPRESSION:
    case UM_DUMP_VAR:
        // The text is copied now because the sender's buffer need not outlive the message; a null
        // pointer is recorded as empty text.
        recorded_.push_back({message, wParam, lParam, wParam ? reinterpret_cast<const char*>(wParam) : ""});
        return 0;
    default:
        recorded_.push_back({message, wParam, lParam, {}});
        return 0;
    }
}

std::vector<Recorded> FakeHost::Messages(UINT message) const {
    std::vector<Recorded> out;
    for (const auto& r : recorded_)
        if (r.message == message) out.push_back(r);
    return out;
}

// A reply is a 32-bit record count followed by the records, each holding size, line, text and NUL.
// The size leaves out its own four bytes: for "ab" it is 2 + 1 + 4 = 7, and the record takes 11
// bytes.
void AppendSourceRecord(std::vector<std::uint8_t>& reply, int line, const std::string& text) {
    // A reply too short to hold the count starts afresh with a count of zero.
    if (reply.size() < 4) reply.assign(4, 0);
    std::uint32_t count = 0;
    std::memcpy(&count, reply.data(), 4);
    ++count;
    std::memcpy(reply.data(), &count, 4);
    const std::uint32_t size = static_cast<std::uint32_t>(text.size() + 1 + 4);
    const std::uint32_t l = static_cast<std::uint32_t>(line);
    reply.insert(reply.end(), reinterpret_cast<const std::uint8_t*>(&size),
                 reinterpret_cast<const std::uint8_t*>(&size) + 4);
    reply.insert(reply.end(), reinterpret_cast<const std::uint8_t*>(&l),
                 reinterpret_cast<const std::uint8_t*>(&l) + 4);
    reply.insert(reply.end(), text.begin(), text.end());
    reply.push_back(0);
}

} // namespace kiv::memview::test
