#include "project/dialogs/OptionPages.h"

#include <utility>

#include "builder/dialogs/KeilProjectStep3.h"

namespace {

// The build library's tab dialog unless a caller installs another page set.
ProjectOptionPagesFactory& Factory() {
    static ProjectOptionPagesFactory factory = [] {
        return std::unique_ptr<IProjectOptionPages>(
            std::make_unique<ProjectOptionPagesOf<CKeilProjectStep3>>());
    };
    return factory;
}

} // namespace

ProjectOptionPagesFactory SetProjectOptionPagesFactory(ProjectOptionPagesFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<IProjectOptionPages> CreateProjectOptionPages() {
    return Factory() ? Factory()() : nullptr;
}
