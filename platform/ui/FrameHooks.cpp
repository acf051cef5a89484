/*
 * Keeps two process-wide tables of callbacks, one by pane number and one by template kind, in
 * function-local statics, so they are ready even for a module that registers during static
 * initialisation.
 */
#include "platform/ui/FrameHooks.h"

#include <map>

namespace {
std::map<int, PaneFactory>& Factories() {
    static std::map<int, PaneFactory> factories;
    return factories;
}
std::map<TemplateKind, TemplateMaker>& Makers() {
    static std::map<TemplateKind, TemplateMaker> makers;
    return makers;
}
} // namespace

bool RegisterPaneFactory(int number, PaneFactory factory) {
    if (number < 0 || number > 16 || !factory) return false;
    Factories()[number] = std::move(factory);
    return true;
}

void UnregisterPaneFactories() {
    Factories().clear();
}

void UnregisterPaneFactory(int number) {
    Factories().erase(number);
}

// The pointer leads into the map itself: registering the number again swaps the factory behind it,
// and unregistering the number ends its validity.
const PaneFactory* FindPaneFactory(int number) {
    auto it = Factories().find(number);
    return it == Factories().end() ? nullptr : &it->second;
}

void RegisterTemplateMaker(TemplateKind kind, TemplateMaker maker) {
    Makers()[kind] = std::move(maker);
}

void UnregisterTemplateMakers() {
    Makers().clear();
}

void UnregisterTemplateMaker(TemplateKind kind) {
    Makers().erase(kind);
}

const TemplateMaker* FindTemplateMaker(TemplateKind kind) {
    auto it = Makers().find(kind);
    return it == Makers().end() ? nullptr : &it->second;
}
