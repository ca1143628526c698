/*
 * Tests the trainer from its gradients up to the command that writes the model files. The small
 * tests build rows in memory and call forward, backward or trainNet directly; the TrainerFilesTest
 * ones turn random rows into the bytes of row files, run runTrain on them and read back what it
 * wrote or the error it threw. Random rows come from fixed seeds, so a failure repeats. The
 * learning tests judge the trained outputs over all rows, the held-out ones included.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "players/nn/model_set.h"
#include "tools/cli/cli_args.h"
#include "core/card_types.h"
#include "tools/train/mlp.h"
#include "tools/train/train_command.h"
#include "tools/train/selfplay_rows.h"
#include "tools/train/trainer.h"
#include "tools/train/training_random.h"
#include "tools/train/training_rows.h"

namespace tamrik::train {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// One row as a test writes it: the set inputs in ascending order, and the target fields.
struct TestRow {
  std::vector<std::pair<std::uint8_t, float>> inputs;
  Target target;
};

// The rows as tamrik-selfplay writes them into a file of `format`.
std::string rowBytesOf(const RowFormat& format, const std::vector<TestRow>& rows) {
  RowBatch batch;
  for (const TestRow& row : rows) {
    SparseRow sparse;
    sparse.index.fill(kUnusedIndex);
    sparse.value.fill(0.0f);
    for (std::size_t k = 0; k < row.inputs.size(); ++k) {
      sparse.index[k] = row.inputs[k].first;
      sparse.value[k] = row.inputs[k].second;
    }
    if (format.file == kWorldRows.file) batch.addWorld(sparse, row.target.value, false);
    if (format.file == kHandRows.file) batch.addHand(sparse, row.target.label);
    if (format.file == kPlayRows.file) {
      CardList legal;
      // Bit c of the mask stands for card c, so CardSet turns the legal mask into cards, and a set
      // of the label's bit alone yields the chosen card, for example label 5 as 1 << 5 = 32.
      for (Card card : CardSet(row.target.classes)) legal.push_back(card);
      const Card chosen = *CardSet(1u << row.target.label).begin();
      batch.addPlay(sparse, chosen, legal);
    }
  }
  return format.file == kWorldRows.file ? batch.world : format.file == kHandRows.file ? batch.hand : batch.play;
}

// The unnamed stream is closed at the end of the statement, so a read straight afterwards sees the
// whole file. An existing file is replaced, which the damage done by `patch` further down relies
// on.
void writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rows whose inputs are drawn from `rng`, `count` of them, a few inputs set in each, with targets that
// follow from the inputs so that there is something to learn.
std::vector<TestRow> randomRows(const RowFormat& format, std::size_t count, TrainingRng& rng) {
  std::vector<TestRow> rows;
  for (std::size_t r = 0; r < count; ++r) {
    TestRow row;
    // The first input lies in 0 to 6, below the input count of each format used here, so a row has
    // at least one input and front() is valid. Later ones advance by 1 to format.inputs / 4, which
    // is 1 to 49 for 197 inputs, and so stay ascending and without duplicates.
    for (std::uint32_t input = static_cast<std::uint32_t>(rng.below(7)); input < format.inputs;
         input += 1 + static_cast<std::uint32_t>(rng.below(format.inputs / 4))) {
      row.inputs.emplace_back(static_cast<std::uint8_t>(input), rng.symmetric() + 1.5f);
    }
    const std::uint32_t first = row.inputs.front().first;
    // The value and the label both come from the first input: the value is the number drawn for it
    // before 1.5 was added, the label its index modulo the outputs, so index 6 gives class 0 with
    // 6 outputs.
    row.target.value = row.inputs.front().second - 1.5f;
    row.target.label = static_cast<std::int32_t>(first % format.outputs);
    const std::uint32_t all = (1u << format.outputs) - 1;
    // `&` binds tighter than `|`: random bits are cut to the classes that exist and the label's
    // bit is then forced in, because reading rejects a label outside its legal classes.
    row.target.classes = format.legalMask ? (static_cast<std::uint32_t>(rng.next()) & all) | 1u << row.target.label : all;
    rows.push_back(row);
  }
  return rows;
}

// A fresh folder under the test temporary directory, removed with the fixture.
class TrainerFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so `pattern` holds the folder's real name only after
    // the call.
    std::string pattern = (fs::path(::testing::TempDir()) / "tamrik-train-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // world.rows, hand.rows and play.rows of `count` rows each in `folder`, from `seed`.
  fs::path writeRowFolder(const std::string& folder, std::size_t count, std::uint64_t seed) {
    const fs::path path = root_ / folder;
    fs::create_directories(path);
    TrainingRng rng(seed, 0);
    for (const RowFormat* format : {&kWorldRows, &kHandRows, &kPlayRows}) {
      writeBytes(path / format->file, rowBytesOf(*format, randomRows(*format, count, rng)));
    }
    return path;
  }

  // Runs tamrik-train with small nets, one epoch, `seed` and the given arguments added.
  int train(const std::vector<std::string>& extra, const std::string& seed = "3") {
    // The small widths and the single epoch keep a run short. A seed is included, so a test for a
    // missing --seed has to call runTrain itself.
    std::vector<std::string> args{"--seed", seed, "--world", "8,4", "--hand", "6", "--play", "5", "--epochs", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream log;
    return runTrain(args, log);
  }

  fs::path root_;
};

// The loss of one row as a function of the parameters, for the finite differences.
float rowLoss(const MlpShape& shape, const std::vector<float>& parameters, SparseInputs row, Loss loss,
              const Target& target) {
  MlpScratch scratch(shape);
  std::vector<float> outputGradient(shape.widths().back());
  return scoreRow(loss, forward(shape, parameters, row, scratch), target, outputGradient).loss;
}

// Moves each parameter by 0.001 up and down and compares the slope of the loss, (above - below) /
// 0.002, with what backward computed. The allowed gap is 0.002 plus 1% of the slope, so 0.007 for
// a slope of 0.5, to absorb float rounding and the curvature of the loss.
TEST(MlpTest, GradientsMatchFiniteDifferencesForEachLoss) {
  struct Case {
    const char* name;
    Loss loss;
    std::uint32_t outputs;
    Target target;
  };
  // Target's fields are value, label and classes. In the last case 0b1010 allows classes 1 and 3
  // with label 1, which covers a cross-entropy that leaves out classes 0 and 2.
  const Case cases[]{
      {"mean squared", Loss::meanSquared, 1, {0.7f, 0, 0}},
      {"cross-entropy over every class", Loss::crossEntropy, 4, {0.0f, 2, 0b1111}},
      {"cross-entropy over the allowed classes", Loss::crossEntropy, 4, {0.0f, 1, 0b1010}},
  };
  // Inputs 0, 2 and 3 are not set, so the loss does not depend on their weights and the gradient
  // there has to come out as 0, within the tolerance.
  const std::vector<std::uint8_t> index{1, 4, 5};
  const std::vector<float> value{0.5f, -1.0f, 2.0f};
  const SparseInputs row{index, value};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MlpShape shape({6, 5, 4, c.outputs});
    std::vector<float> parameters = initialParameters(shape, 11, 0);
    MlpScratch scratch(shape);
    std::vector<float> outputGradient(c.outputs);
    scoreRow(c.loss, forward(shape, parameters, row, scratch), c.target, outputGradient);
    std::vector<float> gradient(shape.parameterCount(), 0.0f);
    backward(shape, parameters, row, outputGradient, scratch, gradient);
    const float step = 1e-3f;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
      const float kept = parameters[p];
      parameters[p] = kept + step;
      const float above = rowLoss(shape, parameters, row, c.loss, c.target);
      parameters[p] = kept - step;
      const float below = rowLoss(shape, parameters, row, c.loss, c.target);
      // Put back from the copy, because adding and subtracting the step in float need not return
      // to the start.
      parameters[p] = kept;
      const float numeric = (above - below) / (2 * step);
      EXPECT_NEAR(gradient[p], numeric, 2e-3f + 1e-2f * std::abs(numeric)) << "parameter " << p;
    }
  }
}

// Sends a net through its file format and back, then feeds the same rows to both: index and value
// pairs to the trainer's forward, a dense vector to the loaded net. Trained output k has to appear
// as file output k + 1, and output 0, which no slot names, as 0. Equality is exact, so not even
// rounding may differ.
TEST(MlpTest, FilesNetComputesTheTrainersOutputsInItsSlots) {
  TrainingRng rng(5, 0);
  const std::vector<TestRow> rows = randomRows(kHandRows, 20, rng);
  const MlpShape shape({kHandRows.inputs, 9, 7, kHandRows.outputs});
  const std::vector<float> parameters = initialParameters(shape, 2, 0);
  const std::vector<std::uint32_t> slots{1, 2, 3, 4, 5, 6};
  players::Net net = players::parseNet(players::serializeNet(toNet(shape, parameters, slots, 7)));
  MlpScratch scratch(shape);
  for (const TestRow& row : rows) {
    std::vector<std::uint8_t> index;
    std::vector<float> value;
    std::vector<float> dense(kHandRows.inputs, 0.0f);
    for (const auto& [input, x] : row.inputs) {
      index.push_back(input);
      value.push_back(x);
      dense[input] = x;
    }
    const std::span<const float> expected = forward(shape, parameters, {index, value}, scratch);
    std::vector<float> outputs(7);
    net.forward(dense, outputs);
    EXPECT_EQ(outputs[0], 0.0f);
    for (std::size_t k = 0; k < slots.size(); ++k) EXPECT_EQ(outputs[slots[k]], expected[k]);
  }
}

// Trains on `rows` and returns the trained net's outputs for each of them.
std::vector<std::vector<float>> trainAndEvaluate(const RowFormat& format, const std::vector<TestRow>& rows,
                                                 const TrainingOptions& options) {
  RowSet set;
  for (const TestRow& row : rows) {
    std::vector<std::uint8_t> index;
    std::vector<float> value;
    for (const auto& [input, x] : row.inputs) {
      index.push_back(input);
      value.push_back(x);
    }
    set.add(index, value, row.target);
  }
  std::ostringstream log;
  const TrainedNet trained = trainNet(format, set, options, "test", log);
  EXPECT_THAT(log.str(), HasSubstr("test epoch " + std::to_string(options.epochs) + ": held-out loss"));
  MlpScratch scratch(trained.shape);
  std::vector<std::vector<float>> outputs;
  for (std::size_t r = 0; r < set.size(); ++r) {
    const std::span<const float> out = forward(trained.shape, trained.parameters, set.inputs(r), scratch);
    outputs.emplace_back(out.begin(), out.end());
  }
  return outputs;
}

// The net never sees the mask: rows naming class 2 look alike whether class 2 is allowed or not.
// To be right on both kinds, it has to score the named class highest and the next one second.
TEST(TrainerTest, LearnsToPickTheAllowedClassThatItsInputNames) {
  // Input c (c < 4) names class c; the other inputs are noise. Half the rows forbid the class that the
  // highest output would otherwise be, and name the next class instead.
  constexpr RowFormat format{"test.rows", 0, 12, 4, Loss::crossEntropy, true};
  TrainingRng rng(8, 0);
  std::vector<TestRow> rows;
  for (int r = 0; r < 600; ++r) {
    const auto named = static_cast<std::int32_t>(rng.below(4));
    const auto noise = static_cast<std::uint8_t>(4 + rng.below(8));
    const bool forbid = rng.below(2) == 0;
    TestRow row{{{static_cast<std::uint8_t>(named), 1.0f}, {noise, 0.5f}}, {}};
    // Naming class 3 while it is forbidden gives label (3 + 1) % 4 = 0 and mask 0b0111.
    row.target.label = forbid ? (named + 1) % 4 : named;
    row.target.classes = forbid ? 0b1111u & ~(1u << named) : 0b1111u;
    rows.push_back(row);
  }
  TrainingOptions options;
  options.hidden = {16};
  // 600 rows leave 570 to train on, three minibatches an epoch, so 60 epochs make 180 Adam steps.
  options.epochs = 60;
  options.learningRate = 0.02f;
  const std::vector<std::vector<float>> outputs = trainAndEvaluate(format, rows, options);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Target& target = rows[r].target;
    int best = -1;
    for (int c = 0; c < 4; ++c) {
      // best starts at -1 so that the first allowed class is taken whatever its output; after that
      // only an allowed class with a higher output replaces it.
      if ((target.classes >> c & 1u) && (best < 0 || outputs[r][c] > outputs[r][best])) best = c;
    }
    ASSERT_EQ(best, target.label) << "row " << r;
  }
}

// Inputs 0 and 3 carry a and b and the target is 0.5a - b: a = 0.4 and b = -0.3 give 0.5. After 80
// epochs the mean absolute error over all rows has to be below 0.05.
TEST(TrainerTest, LearnsALinearTarget) {
  constexpr RowFormat format{"test.rows", 0, 6, 1, Loss::meanSquared, false};
  TrainingRng rng(9, 0);
  std::vector<TestRow> rows;
  for (int r = 0; r < 600; ++r) {
    const float a = rng.symmetric();
    const float b = rng.symmetric();
    rows.push_back({{{0, a}, {3, b}}, {0.5f * a - b, 0, 0}});
  }
  TrainingOptions options;
  options.hidden = {16, 8};
  options.epochs = 80;
  options.learningRate = 0.01f;
  const std::vector<std::vector<float>> outputs = trainAndEvaluate(format, rows, options);
  double error = 0.0;
  for (std::size_t r = 0; r < rows.size(); ++r) error += std::abs(outputs[r][0] - rows[r].target.value);
  EXPECT_LT(error / rows.size(), 0.05);
}

// The widths of a net's layers: its inputs, then each layer's outputs.
std::vector<std::uint32_t> widthsOf(const players::Net& net) {
  std::vector<std::uint32_t> widths{net.inputs()};
  for (const players::Layer& layer : net.layers()) widths.push_back(layer.outputs());
  return widths;
}

// Runs the command with the default widths and again with every width option, then loads the files
// through ModelSet. The last widths expected are those of the file, 3, 7 and 27, although only 1,
// 6 and 24 outputs are trained.
TEST_F(TrainerFilesTest, WritesTheThreeNetsInTheirWidthsWithTheirUnusedOutputsZero) {
  struct Case {
    std::vector<std::string> widthOptions;
    std::vector<std::uint32_t> world, hand, play;
  };
  const Case cases[]{
      {{}, {197, 64, 32, 3}, {120, 64, 7}, {241, 64, 27}},
      {{"--world", "8,4", "--hand", "6,3", "--play", "5"}, {197, 8, 4, 3}, {120, 6, 3, 7}, {241, 5, 27}},
  };
  const fs::path rows = writeRowFolder("rows", 300, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.widthOptions));
    const fs::path out = root_ / "out";
    std::vector<std::string> args{"--rows", rows.string(), "--out", out.string(), "--seed", "1", "--epochs", "1"};
    args.insert(args.end(), c.widthOptions.begin(), c.widthOptions.end());
    std::ostringstream log;
    ASSERT_EQ(runTrain(args, log), 0);
    auto bytesOf = [&](const char* file) {
      const std::string bytes = readBytes(out / file);
      return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    players::ModelSet models(bytesOf("play.bin"), bytesOf("world.bin"), bytesOf("hand.bin"));
    EXPECT_EQ(widthsOf(models.world().net()), c.world);
    EXPECT_EQ(widthsOf(models.hand().net()), c.hand);
    EXPECT_EQ(widthsOf(models.play().net()), c.play);
    for (const players::Net* net : {&models.world().net(), &models.hand().net(), &models.play().net()}) {
      for (std::size_t j = 0; j < net->layers().size(); ++j) {
        const players::Layer& layer = net->layers()[j];
        EXPECT_TRUE(layer.inputMajor());
        EXPECT_EQ(layer.activation(), j + 1 < net->layers().size() ? players::Activation::relu : players::Activation::linear);
      }
    }
    // One vector sized for the play net, the widest, serves all three. With ones rather than zeros
    // a stray weight into an unused output would show, not just a stray bias.
    const std::vector<float> ones(players::kPlayInputs, 1.0f);
    const std::span<const float> worldOut = models.world().evaluate(ones);
    EXPECT_EQ(worldOut[1], 0.0f);
    EXPECT_EQ(worldOut[2], 0.0f);
    EXPECT_EQ(models.hand().evaluate(ones)[0], 0.0f);
    const std::span<const float> playOut = models.play().evaluate(ones);
    for (std::size_t k = 24; k < players::kPlayOutputs; ++k) EXPECT_EQ(playOut[k], 0.0f);
    // Removed so that the next case cannot read this one's files.
    fs::remove_all(out);
  }
}

// Trains on one set of rows in four ways: one thread, four threads, split over two folders, and
// another seed. The first three must agree byte for byte and the last must differ. Of 700 rows 35
// are held out, so an epoch has minibatches of 256, 256 and 153 rows, or 16, 16 and 10 chunks.
TEST_F(TrainerFilesTest, OutputDependsOnTheSeedAndTheRowsButNotOnTheThreads) {
  // 700 rows: minibatches of several chunks, so that four threads share them out.
  const fs::path rows = writeRowFolder("rows", 700, 4);
  // The same rows split into two folders, read in the order given.
  const fs::path first = root_ / "first";
  const fs::path second = root_ / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  for (const RowFormat* format : {&kWorldRows, &kHandRows, &kPlayRows}) {
    const std::string all = readBytes(rows / format->file);
    // Cut after 250 whole rows, because a file whose size is not a multiple of the row size is
    // refused.
    const std::size_t cut = format->rowBytes * 250;
    writeBytes(first / format->file, all.substr(0, cut));
    writeBytes(second / format->file, all.substr(cut));
  }
  const std::string split = first.string() + "," + second.string();
  ASSERT_EQ(train({"--rows", rows.string(), "--out", (root_ / "one").string(), "--threads", "1"}), 0);
  ASSERT_EQ(train({"--rows", rows.string(), "--out", (root_ / "four").string(), "--threads", "4"}), 0);
  ASSERT_EQ(train({"--rows", split, "--out", (root_ / "split").string(), "--threads", "3"}), 0);
  ASSERT_EQ(train({"--rows", rows.string(), "--out", (root_ / "seed").string()}, "4"), 0);
  for (const char* file : {"world.bin", "hand.bin", "play.bin"}) {
    SCOPED_TRACE(file);
    const std::string expected = readBytes(root_ / "one" / file);
    // readBytes gives an empty string for a missing file, so two missing files would compare equal
    // without this check.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readBytes(root_ / "four" / file), expected);
    EXPECT_EQ(readBytes(root_ / "split" / file), expected);
    EXPECT_NE(readBytes(root_ / "seed" / file), expected);
  }
}

TEST_F(TrainerFilesTest, BadCommandLinesAreUsageErrorsThatWriteNothing) {
  const fs::path rows = writeRowFolder("rows", 10, 1);
  const std::string out = (root_ / "out").string();
  const std::vector<std::vector<std::string>> bad{
      {"--out", out},
      {"--rows", rows.string()},
      {"--rows", rows.string(), "--out", ""},
      {"--rows", rows.string() + ",", "--out", out},
      {"--rows", rows.string(), "--out", out, "--world", ""},
      {"--rows", rows.string(), "--out", out, "--world", "64,"},
      {"--rows", rows.string(), "--out", out, "--hand", "0"},
      {"--rows", rows.string(), "--out", out, "--play", "4097"},
      {"--rows", rows.string(), "--out", out, "--epochs", "0"},
      {"--rows", rows.string(), "--out", out, "--threads", "0"},
      {"--rows", rows.string(), "--out", out, "--lr", "0"},
      {"--rows", rows.string(), "--out", out, "--lr", "-0.1"},
      {"--rows", rows.string(), "--out", out, "--lr", "1e-3x"},
      {"--rows", rows.string(), "--out", out, "--lr", "nan"},
      {"--rows", rows.string(), "--out", out, "--layers", "3"},
      {"--rows", rows.string(), "--out", out, "stray"},
  };
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_THROW(train(args), cli::UsageError);
  }
  EXPECT_THROW(runTrain({"--rows", rows.string(), "--out", out}, std::cerr), cli::UsageError);  // no --seed
  // runTrain creates --out only after the last net is trained, so not even an empty folder may be
  // left.
  EXPECT_FALSE(fs::exists(out));
}

// Damages one file per case and checks the message. Missing, cut and too short files are found
// while all files are sized, before training; bad contents are found when that net's rows are
// read, by when the nets before it have trained, such as world and hand for a fault in play.rows.
TEST_F(TrainerFilesTest, UnreadableRowFilesNameTheFileAndTheFault) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    std::string message;
    // False where the fault is the row total over all folders, which has no single folder to name.
    bool namesTheFolder = true;
  };
  // Overwrites `count` bytes at `offset`; the range has to lie inside the file, since memcpy
  // writes straight into the string.
  auto patch = [](const fs::path& path, std::size_t offset, const void* bytes, std::size_t count) {
    std::string all = readBytes(path);
    std::memcpy(all.data() + offset, bytes, count);
    writeBytes(path, all);
  };
  const float notANumber = std::numeric_limits<float>::quiet_NaN();
  // 197 and 6 are the first values out of range: the world net's inputs are 0 to 196 and the hand
  // buckets 0 to 5. An empty mask has no bit for the chosen card.
  const std::uint8_t outside = 197;
  const std::int32_t bucket = 6;
  const std::uint32_t noLegalCards = 0;
  // Rows count from 0, so 3 * kWorldRowBytes is the first index byte of row 3, and 5 *
  // kWorldRowBytes - 4 the target that ends row 4. A row's values start after its kPairs index
  // bytes. Ten play rows less one byte are 10 * 488 - 1 = 4879 bytes.
  const Case cases[]{
      {"missing file", [](const fs::path& rows) { fs::remove(rows / "hand.rows"); }, "hand.rows: cannot be read"},
      {"cut row", [](const fs::path& rows) { fs::resize_file(rows / "play.rows", 10 * kPlayRowBytes - 1); },
       "play.rows: 4879 bytes is not a whole number of 488-byte rows"},
      {"one row in all", [](const fs::path& rows) { fs::resize_file(rows / "world.rows", kWorldRowBytes); },
       "world.rows: 1 in all the folders given, at least 2 rows are needed", false},
      {"index outside the inputs", [&](const fs::path& rows) { patch(rows / "world.rows", 3 * kWorldRowBytes, &outside, 1); },
       "world.rows row 3: input index 197 is outside the net's 197 inputs"},
      {"value not finite",
       [&](const fs::path& rows) { patch(rows / "world.rows", 2 * kWorldRowBytes + kPairs, &notANumber, 4); },
       "world.rows row 2: input value 0 is not finite"},
      {"target not finite",
       [&](const fs::path& rows) { patch(rows / "world.rows", 5 * kWorldRowBytes - 4, &notANumber, 4); },
       "world.rows row 4: target is not finite"},
      {"bucket outside 0 to 5",
       [&](const fs::path& rows) { patch(rows / "hand.rows", 2 * kHandRowBytes - 4, &bucket, 4); },
       "hand.rows row 1: label 6 is outside 0 to 5"},
      {"chosen card not legal", [&](const fs::path& rows) { patch(rows / "play.rows", kPlayRowBytes - 4, &noLegalCards, 4); },
       "is not among its legal classes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a folder named after it, so no damage carries over to the next.
    const fs::path rows = writeRowFolder(c.name, 10, 1);
    c.damage(rows);
    try {
      train({"--rows", rows.string(), "--out", (root_ / "out").string()});
      ADD_FAILURE() << "no error";
    } catch (const RowFileError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
      if (c.namesTheFolder) {
        EXPECT_THAT(error.what(), HasSubstr(rows.string()));
      }
    }
    EXPECT_FALSE(fs::exists(root_ / "out"));  // not even the nets trained before the fault was found
  }
}

}  // namespace
}  // namespace tamrik::train
