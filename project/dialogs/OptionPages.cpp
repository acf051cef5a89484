#include "project/dialogs/OptionPages.h"

#include <utility>

namespace {

ProjectOptionPagesFactory& Factory() {
    static ProjectOptionPagesFactory factory;
    return factory;
}

} // namespace

ProjectOptionPagesFactory SetProjectOptionPagesFactory(ProjectOptionPagesFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<IProjectOptionPages> CreateProjectOptionPages() {
    return Factory() ? Factory()() : nullptr;
}
