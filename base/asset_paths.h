// Where the program's shipped files (models, rules, artwork, sounds, fonts) are read from.
//
// The build lays out a relocatable bundle (bin/, lib/tamrik/, share/tamrik/assets/), and an install puts
// the same tree under a prefix; the files are found from wherever the code was loaded. A developer can
// point at another tree with TAMRIK_ASSET_ROOT (the folder that holds assets/).
#pragma once

#include <filesystem>
#include <string_view>

namespace tamrik {

// The folder that holds assets/: $TAMRIK_ASSET_ROOT when set; else assetRootBeside() the folder of the
// loaded binary. Computed once.
std::filesystem::path assetRoot();

// The file `relative` (for example "assets/audio/move.mp3") under assetRoot().
std::filesystem::path assetPath(std::string_view relative);

// The asset root for a binary in `binaryFolder`: share/tamrik of the nearest prefix above it (its
// parent for bin/, games/ or lib/, its grandparent for lib/tamrik/) that holds share/tamrik/assets. A
// binary of this build that has no bundle around it (a test in the build folder) reads the source tree
// it was built from; any other binary, an installed one, never does: it gets share/tamrik beside its
// own folder even when that lacks the files, so that a broken install fails on the path where the files
// belong.
std::filesystem::path assetRootBeside(const std::filesystem::path& binaryFolder);

}  // namespace tamrik
