#include "base/asset_paths.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#if !defined(TAMRIK_SOURCE_DIR) || !defined(TAMRIK_BUILD_DIR)
#error "the build sets TAMRIK_SOURCE_DIR and TAMRIK_BUILD_DIR"
#endif

namespace tamrik {
namespace {

namespace fs = std::filesystem;

// How far above a binary's folder its prefix may be: bin/ and lib/ are one level down, lib/tamrik/ two.
constexpr int kPrefixLevels = 2;

// The folder of the executable or shared library this function was linked into.
fs::path loadedBinaryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&loadedBinaryFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  // A relative name is the program's own, as it was started: relative to the working directory of
  // that moment, which the program may have changed since. The kernel knows the real file.
  const fs::path loaded = info.dli_fname;
  auto binary = fs::canonical(loaded.is_relative() ? fs::path("/proc/self/exe") : loaded, error);
  return error ? fs::path{} : binary.parent_path();
}

// Whether `folder` lies inside `tree` (both canonical).
bool isInside(const fs::path& folder, const fs::path& tree) {
  return std::mismatch(tree.begin(), tree.end(), folder.begin(), folder.end()).first == tree.end();
}

}  // namespace

fs::path assetRootBeside(const fs::path& binaryFolder) {
  std::error_code error;
  fs::path prefix = binaryFolder;
  for (int level = 0; level < kPrefixLevels && prefix.has_relative_path(); ++level) {
    prefix = prefix.parent_path();
    if (fs::is_directory(prefix / "share" / "tamrik" / "assets", error)) return prefix / "share" / "tamrik";
  }
  const fs::path buildTree = fs::weakly_canonical(TAMRIK_BUILD_DIR, error);
  if (!error && isInside(binaryFolder, buildTree)) return TAMRIK_SOURCE_DIR;
  return binaryFolder.parent_path() / "share" / "tamrik";
}

fs::path assetRoot() {
  static const fs::path root = [] {
    if (const char* root = std::getenv("TAMRIK_ASSET_ROOT"); root != nullptr && *root != '\0') return fs::path(root);
    return assetRootBeside(loadedBinaryFolder());
  }();
  return root;
}

fs::path assetPath(std::string_view relative) { return assetRoot() / relative; }

}  // namespace tamrik
