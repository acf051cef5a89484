#pragma once
// A main window and parameter block for driving the editor without a
// window: answers the messages the editor sends and records what it got.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "abi/SharedBuffers.h"
#include "editor/engine/EditorLink.h"

class FakeHost : public kiv::editor::EditorHost {
  public:
    FakeHost();
    ~FakeHost() override;

    std::intptr_t SendToMainWindow(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
    std::intptr_t SendToWindow(std::uint32_t hwnd, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
    kiv::editor::PumpResult PumpOneMessage() override;
    void* FindModuleExport(std::uint32_t module, const char* name) override;

    GLOBALDATA block{};
    std::string projectSysPath;                     // answer to the system-folder question
    std::map<std::string, std::uint32_t> languages; // answers to the source-group question
    std::deque<kiv::editor::PumpResult> waiting;    // messages waiting in the queue
    std::vector<std::string> statusTexts;
    struct Sent {
        std::uint32_t hwnd, msg;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Sent> sent;
    std::map<std::string, void*> exports; // exports of the driver module
    std::function<void()> onPump;         // runs while a loop pumps
};

// Fills the word tables of the list table (sorted by the caller).
void SetWordTable(_ListTable* lists, kiv::editor::WordTableKind kind, const std::vector<std::string>& words);
