#pragma once
// The scripted user-interaction service of tests (platform/core/ScriptedInteraction.h).
#include "platform/core/ScriptedInteraction.h"
#include "platform/ui/UserInteraction.h"

namespace kiv::ui {

using kiv::ScopedInteraction;
using kiv::ScriptedInteraction;

} // namespace kiv::ui
