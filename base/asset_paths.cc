/*
 * Finds the folder that holds the shipped files by trying an environment variable, the
 * surroundings of the loaded binary and the source tree, in that order.
 */
#include "base/asset_paths.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

#ifndef TAMRIK_SOURCE_DIR
#error "the build sets TAMRIK_SOURCE_DIR"
#endif

namespace tamrik {
namespace {

// The folder of the executable or shared library this function was linked into.
std::filesystem::path loadedBinaryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&loadedBinaryFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  auto binary = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::filesystem::path{} : binary.parent_path();
}

std::filesystem::path findAssetRoot() {
  if (const char* root = std::getenv("TAMRIK_ASSET_ROOT"); root != nullptr && *root != '\0') return root;
  std::error_code error;
  if (auto folder = loadedBinaryFolder(); !folder.empty()) {
    // For a binary in /opt/t/bin this gives /opt/t/share/tamrik.
    auto shared = folder.parent_path() / "share" / "tamrik";
    // A failed lookup counts as no folder and falls through to the source tree.
    if (std::filesystem::is_directory(shared / "assets", error)) return shared;
  }
  return TAMRIK_SOURCE_DIR;
}

}  // namespace

std::filesystem::path assetRoot() {
  // Searched once per process; later changes to the environment have no effect.
  static const std::filesystem::path root = findAssetRoot();
  return root;
}

std::filesystem::path assetPath(std::string_view relative) { return assetRoot() / relative; }

}  // namespace tamrik
