#pragma once
// The user-interaction service (platform/core/UserInteraction.h). Loading
// this library makes the Qt dialogs its default: they convert texts and paths
// at the Qt edge and refuse a chosen name GBK cannot hold (the dialog stays).
#include "platform/core/UserInteraction.h"

namespace kiv::ui {

using kiv::AddMessageModule;
using kiv::ErrorMessage;
using kiv::ErrorMessage1;
using kiv::FileDialogRequest;
using kiv::InfoMessage;
using kiv::InfoMessage1;
using kiv::InsertArgument;
using kiv::Interaction;
using kiv::MessageText;
using kiv::MessageTextFinder;
using kiv::QuestionMessage;
using kiv::QuestionMessage1;
using kiv::SetInteraction;
using kiv::SetMessageTextFinder;
using kiv::SplitFilterList;
using kiv::UserInteraction;
using kiv::YesNoCancelMessage;

} // namespace kiv::ui
