// The training rows that tamrik-selfplay writes (their format is in selfplay_rows.h), read into
// memory for tamrik-train.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "players/nn/model_set.h"
#include "tools/train/selfplay_rows.h"

namespace tamrik::train {

enum class Loss { meanSquared, crossEntropy };

// What one row file holds and how its net is scored.
struct RowFormat {
  std::string_view file;
  std::size_t rowBytes;
  std::uint32_t inputs;     // the net's input width; every used index is below it
  std::uint32_t outputs;    // the net's trained outputs: 1 for a regression, else the class count (< 32)
  Loss loss;
  bool legalMask;           // a uint32 of the classes allowed follows the label
};

inline constexpr RowFormat kWorldRows{"world.rows", kWorldRowBytes, players::kWorldInputs, 1, Loss::meanSquared, false};
inline constexpr RowFormat kHandRows{"hand.rows", kHandRowBytes, players::kHandInputs, 6, Loss::crossEntropy, false};
inline constexpr RowFormat kPlayRows{"play.rows", kPlayRowBytes, players::kPlayInputs, 24, Loss::crossEntropy, true};

// What a row asks of the net's outputs.
struct Target {
  float value = 0.0f;         // meanSquared: the wanted output
  std::int32_t label = 0;     // crossEntropy: the right class
  std::uint32_t classes = 0;  // crossEntropy: the classes to choose among, one bit each
};

// One row's set inputs: input index[k] has value value[k]; every other input is zero.
struct SparseInputs {
  std::span<const std::uint8_t> index;
  std::span<const float> value;
};

// A row file could not be opened or read, or one of its rows broke the format; what() names the file
// (and the row, counted from 0) and the fault.
class RowFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rows of one net, their set inputs packed one after another.
class RowSet {
 public:
  std::size_t size() const noexcept { return targets_.size(); }
  SparseInputs inputs(std::size_t row) const noexcept;
  const Target& target(std::size_t row) const noexcept { return targets_[row]; }

  // Appends a row. REQUIRES: index.size() == value.size().
  void add(std::span<const std::uint8_t> index, std::span<const float> value, const Target& target);

 private:
  std::vector<std::size_t> start_{0};  // row k's pairs are [start_[k], start_[k + 1])
  std::vector<std::uint8_t> index_;
  std::vector<float> value_;
  std::vector<Target> targets_;
};

// The number of rows in `path`; fails with RowFileError when the file cannot be opened or its size is
// not a whole number of rows.
std::size_t countRows(const RowFormat& format, const std::filesystem::path& path);

// Every row of `format`'s file in each folder, in the order the folders are given. Fails with
// RowFileError on the first file that cannot be read or row that breaks the format: an index that is
// neither unused nor below format.inputs, a value or target that is not finite, a label outside the
// classes, a legal mask without the chosen card.
RowSet readRows(const RowFormat& format, const std::vector<std::filesystem::path>& folders);

}  // namespace tamrik::train
