#pragma once
// The code download after a build: bank check, emulator initialisation, the
// debug-line bit map, the project's breakpoints and the program code, each
// stage reported in the build pane, then a target reset.
#include "abi/GlobalData.h"

#include <cstdint>

namespace kiv::driver {

class Tq38Driver;
struct DebugInfoReader;

// 1 when every stage succeeded; 0 when one failed (the later ones are
// skipped) or when refused (busy or offline).
int DownLoadCode(Tq38Driver& driver, GLOBALDATA* p, const DebugInfoReader& reader);

// The largest piece of a code item sent in one write.
inline constexpr std::uint32_t kCodePieceSize = 4096;

} // namespace kiv::driver
