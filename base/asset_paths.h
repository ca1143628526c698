// Where the program's shipped files (models, rules, artwork, sounds) are read from.
//
// The build lays out a relocatable bundle, bin/ and lib/ beside share/tamrik/assets/, and the same tree
// is installed under a prefix; the files are found from wherever this code was loaded. A developer can
// point at another tree with TAMRIK_ASSET_ROOT (the folder that holds assets/).
#pragma once

#include <filesystem>
#include <string_view>

namespace tamrik {

// The folder that holds assets/: $TAMRIK_ASSET_ROOT when set; else share/tamrik beside the folder of
// the loaded binary (bundle or install prefix) when it holds assets/; else the source tree this was
// built from, so tests and tools run straight from the build folder.
std::filesystem::path assetRoot();

// The file `relative` (for example "assets/audio/move.mp3") under assetRoot().
std::filesystem::path assetPath(std::string_view relative);

}  // namespace tamrik
