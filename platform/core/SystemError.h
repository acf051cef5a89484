#pragma once
// The reasons the system gives for a failed file call, in the program's
// language. The interface is Chinese throughout, so an errno value becomes a
// Chinese text (GBK, like every text in memory): the program's own wording for
// the causes a user meets (no space, read-only, no permission, not found, name
// too long, busy and a few more); for any other value the C library's Chinese
// message when the zh_CN locale is installed, else the value's name
// ("EXDEV").
#include <string>

namespace kiv {

// The reason for errno value err, in GBK.
std::string SystemErrorText(int err);

} // namespace kiv
