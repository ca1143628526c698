// tamrik-random-models: the Master's three model files with seeded random weights, the baseline a
// trained generation must beat by far.
//
//   tamrik-random-models --out DIR --seed S [--world 64,32] [--hand 64] [--play 64]
//
// Writes DIR/play.bin (241 -> play hidden -> 27), DIR/world.bin (197 -> world hidden -> 3) and
// DIR/hand.bin (120 -> hand hidden -> 7), the shapes of the shipped models by default, each drawn by
// players::randomNet from the seed plus 0, 1 and 2. The same arguments always give the same files.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "players/nn/model_set.h"
#include "players/nn/random_net.h"
#include "tools/cli/cli_args.h"

namespace tamrik::train {
namespace {

namespace fs = std::filesystem;

// The widest hidden layer a model file may hold.
constexpr std::int64_t kMaxWidth = 4096;

// {inputs, the --`name` hidden widths (or `fallback`), outputs}.
std::vector<std::uint32_t> shapeOf(const cli::Options& options, const std::string& name, const std::string& fallback,
                                   std::uint32_t inputs, std::uint32_t outputs) {
  std::vector<std::uint32_t> widths{inputs};
  for (const std::int64_t width : cli::parseIntegerList(name, options.value(name).value_or(fallback), 1, kMaxWidth)) {
    widths.push_back(static_cast<std::uint32_t>(width));
  }
  widths.push_back(outputs);
  return widths;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

int run(const std::vector<std::string>& args) {
  const cli::Options options(args, {"out", "seed", "world", "hand", "play"}, {});
  if (!options.value("out")) throw cli::UsageError("--out is required");
  const auto seed = static_cast<std::uint32_t>(options.required("seed", 0, 0xFFFFFFFFLL));
  struct Model {
    const char* file;
    std::vector<std::uint32_t> widths;
  };
  const Model models[] = {
      {"play.bin", shapeOf(options, "play", "64", players::kPlayInputs, players::kPlayOutputs)},
      {"world.bin", shapeOf(options, "world", "64,32", players::kWorldInputs, players::kWorldOutputs)},
      {"hand.bin", shapeOf(options, "hand", "64", players::kHandInputs, players::kHandOutputs)},
  };
  const fs::path out = *options.value("out");
  fs::create_directories(out);
  for (std::uint32_t k = 0; k < 3; ++k) {
    writeFile(out / models[k].file,
              players::serializeNet(players::randomNet(models[k].widths, seed + k, /*inputMajor=*/true)));
  }
  return 0;
}

}  // namespace
}  // namespace tamrik::train

int main(int argc, char** argv) {
  try {
    return tamrik::train::run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tamrik::cli::UsageError& error) {
    std::cerr << "tamrik-random-models: " << error.what()
              << " (usage: tamrik-random-models --out DIR --seed S [--world 64,32] [--hand 64] [--play 64])\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "tamrik-random-models: " << error.what() << '\n';
    return 1;
  }
}
