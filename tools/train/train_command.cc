#include "tools/train/train_command.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "players/nn/model_set.h"
#include "players/nn/net.h"
#include "tools/cli/cli_args.h"
#include "tools/train/trainer.h"

namespace tamrik::train {
namespace {

using cli::UsageError;

// One of the three nets: its rows, its file and where its trained outputs sit in the file.
struct NetRole {
  const char* name;
  RowFormat rows;
  const char* file;
  std::uint32_t fileOutputs;
  std::uint32_t firstSlot;  // trained output k is file output firstSlot + k
  int epochMultiple;
  const char* hidden;       // the hidden widths without the net's option
};

constexpr std::array<NetRole, 3> kNets{{
    {"world", kWorldRows, "world.bin", players::kWorldOutputs, 0, 1, "64,32"},
    {"hand", kHandRows, "hand.bin", players::kHandOutputs, 1, 2, "64"},
    {"play", kPlayRows, "play.bin", players::kPlayOutputs, 0, 1, "64"},
}};

std::vector<std::uint32_t> hiddenWidths(const cli::Options& options, const NetRole& net) {
  const std::string name = net.name;
  const std::string text = options.value(name).value_or(net.hidden);
  std::vector<std::uint32_t> widths;
  for (const std::int64_t width : cli::parseIntegerList(name, text, 1, players::kMaxLayerWidth)) {
    widths.push_back(static_cast<std::uint32_t>(width));
  }
  return widths;
}

float learningRate(const cli::Options& options) {
  const std::string text = options.value("lr").value_or("0.001");
  float rate = 0.0f;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, rate);
  if (error != std::errc{} || stop != end || !std::isfinite(rate) || rate <= 0.0f || rate > 1.0f) {
    throw UsageError("--lr takes a number above 0 and at most 1, not '" + cli::excerpt(text) + "'");
  }
  return rate;
}

std::vector<std::filesystem::path> rowFolders(const cli::Options& options) {
  const std::optional<std::string> text = options.value("rows");
  if (!text) throw UsageError("--rows is required");
  std::vector<std::filesystem::path> folders;
  for (const std::string& part : cli::splitAtCommas(*text)) {
    if (part.empty()) throw UsageError("--rows has an empty folder name in '" + cli::excerpt(*text) + "'");
    folders.emplace_back(part);
  }
  return folders;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int runTrain(const std::vector<std::string>& args, std::ostream& log) {
  // 1. The command line, checked whole before any file is touched.
  const cli::Options options(args, {"rows", "out", "seed", "world", "hand", "play", "epochs", "threads", "lr"}, {});
  const std::vector<std::filesystem::path> folders = rowFolders(options);
  const std::optional<std::string> out = options.value("out");
  if (!out || out->empty()) throw UsageError("--out is required");
  TrainingOptions training;
  training.seed = static_cast<std::uint64_t>(options.required("seed", 0, INT64_MAX));
  if (options.value("epochs")) training.epochs = static_cast<int>(options.integer("epochs", 1, 1000));
  training.learningRate = learningRate(options);
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  training.threads = options.value("threads") ? static_cast<unsigned>(options.integer("threads", 1, 256)) : hardware;
  std::array<std::vector<std::uint32_t>, kNets.size()> hidden;
  for (std::size_t n = 0; n < kNets.size(); ++n) hidden[n] = hiddenWidths(options, kNets[n]);

  // 2. Every row file opened and sized, so that a missing or cut file fails now rather than after
  // the nets before it have trained.
  for (const NetRole& net : kNets) {
    std::size_t rows = 0;
    for (const std::filesystem::path& folder : folders) rows += countRows(net.rows, folder / net.rows.file);
    if (rows < 2) {
      throw RowFileError(std::string(net.rows.file) + ": " + std::to_string(rows) +
                         " in all the folders given, at least 2 rows are needed (one is held out)");
    }
  }

  // 3. Each net in turn read and trained; the files are written only once all three are, so that a
  // row file found faulty half-way leaves no mix of new and old nets in --out.
  std::array<std::vector<std::uint8_t>, kNets.size()> files;
  for (std::size_t n = 0; n < kNets.size(); ++n) {
    const NetRole& net = kNets[n];
    const auto started = std::chrono::steady_clock::now();
    const RowSet rows = readRows(net.rows, folders);
    TrainingOptions netOptions = training;
    netOptions.hidden = hidden[n];
    netOptions.epochs = training.epochs * net.epochMultiple;
    netOptions.stream = n;
    log << net.name << ": " << rows.size() << " rows, " << net.rows.inputs;
    for (std::uint32_t width : hidden[n]) log << " -> " << width;
    log << " -> " << net.rows.outputs << ", " << netOptions.epochs << " epochs" << std::endl;
    const TrainedNet trained = trainNet(net.rows, rows, netOptions, net.name, log);
    std::vector<std::uint32_t> slots(net.rows.outputs);
    std::iota(slots.begin(), slots.end(), net.firstSlot);
    files[n] = players::serializeNet(toNet(trained.shape, trained.parameters, slots, net.fileOutputs));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    log << net.name << ": trained in " << took.count() << " s" << std::endl;
  }
  std::filesystem::create_directories(*out);
  for (std::size_t n = 0; n < kNets.size(); ++n) writeFile(std::filesystem::path(*out) / kNets[n].file, files[n]);
  return 0;
}

}  // namespace tamrik::train
