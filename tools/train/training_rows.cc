/*
 * Turns row files into one packed in-memory set for training, refusing any row that breaks the
 * format. readRows takes the folders in order, has countRows check each file's size, then reads it
 * in blocks and passes every row to addRow, which validates the fields and appends them through
 * RowSet::add. RowSet keeps the pairs of all rows end to end and finds a row again by its offsets.
 * The first fault throws RowFileError, so no partial set is returned.
 */
#include "tools/train/training_rows.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>

namespace tamrik::train {
namespace {

// Rows read from a file at a time, so that a large file is never held twice in memory.
constexpr std::size_t kRowsPerRead = 4096;

// Assembles the bytes lowest first, so the result does not depend on the host's byte order.
std::uint32_t readU32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

float readFloat(const std::uint8_t* bytes) { return std::bit_cast<float>(readU32(bytes)); }

std::string where(const std::filesystem::path& path, std::size_t row) {
  return path.string() + " row " + std::to_string(row) + ": ";
}

// Checks one row's fields and adds it to `rows`; `row` counts from the start of the file.
void addRow(const RowFormat& format, const std::uint8_t* bytes, const std::filesystem::path& path,
            std::size_t row, RowSet& rows, std::vector<std::uint8_t>& index, std::vector<float>& value) {
  // The caller lends both vectors for every row; clearing keeps their capacity and avoids an
  // allocation per row.
  index.clear();
  value.clear();
  for (std::size_t k = 0; k < kPairs; ++k) {
    const std::uint8_t input = bytes[k];
    // Tested before the range check, which would otherwise reject the marker. Unused slots may
    // stand anywhere, and their values are not looked at.
    if (input == kUnusedIndex) continue;
    if (input >= format.inputs) {
      throw RowFileError(where(path, row) + "input index " + std::to_string(input) + " is outside the net's " +
                         std::to_string(format.inputs) + " inputs");
    }
    // Values are found by slot, not by how many pairs were kept: slot 2's float starts at kPairs +
    // 8 even if slot 0 was unused.
    const float x = readFloat(bytes + kPairs + 4 * k);
    if (!std::isfinite(x)) throw RowFileError(where(path, row) + "input value " + std::to_string(k) + " is not finite");
    index.push_back(input);
    value.push_back(x);
  }
  const std::uint8_t* fields = bytes + kSparseBytes;
  Target target;
  if (format.loss == Loss::meanSquared) {
    target.value = readFloat(fields);
    if (!std::isfinite(target.value)) throw RowFileError(where(path, row) + "target is not finite");
  } else {
    target.label = static_cast<std::int32_t>(readU32(fields));
    // Must precede the shift by label below, which is undefined for a negative count.
    if (target.label < 0 || static_cast<std::uint32_t>(target.label) >= format.outputs) {
      throw RowFileError(where(path, row) + "label " + std::to_string(target.label) + " is outside 0 to " +
                         std::to_string(format.outputs - 1));
    }
    // One bit per class: 6 outputs give 63. The shift needs outputs below 32.
    const std::uint32_t all = (1u << format.outputs) - 1;
    target.classes = format.legalMask ? readU32(fields + 4) & all : all;
    if ((target.classes >> target.label & 1u) == 0) {
      throw RowFileError(where(path, row) + "label " + std::to_string(target.label) + " is not among its legal classes");
    }
  }
  rows.add(index, value, target);
}

}  // namespace

SparseInputs RowSet::inputs(std::size_t row) const noexcept {
  // With start_ {0, 3, 5}, row 1 begins at 3 and has 2 pairs. The spans point into the vectors, so
  // a later add may invalidate them.
  const std::size_t first = start_[row];
  const std::size_t count = start_[row + 1] - first;
  return {std::span(index_).subspan(first, count), std::span(value_).subspan(first, count)};
}

void RowSet::add(std::span<const std::uint8_t> index, std::span<const float> value, const Target& target) {
  index_.insert(index_.end(), index.begin(), index.end());
  value_.insert(value_.end(), value.begin(), value.end());
  // Pushed after the pairs, this is the row's end and the next row's start.
  start_.push_back(index_.size());
  targets_.push_back(target);
}

std::size_t countRows(const RowFormat& format, const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error || !std::ifstream(path, std::ios::binary)) {
    throw RowFileError(path.string() + ": cannot be read");
  }
  if (bytes % format.rowBytes != 0) {
    throw RowFileError(path.string() + ": " + std::to_string(bytes) + " bytes is not a whole number of " +
                       std::to_string(format.rowBytes) + "-byte rows");
  }
  return static_cast<std::size_t>(bytes / format.rowBytes);
}

RowSet readRows(const RowFormat& format, const std::vector<std::filesystem::path>& folders) {
  RowSet rows;
  std::vector<std::uint8_t> buffer;
  std::vector<std::uint8_t> index;
  std::vector<float> value;
  const std::size_t size = format.rowBytes;
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path path = folder / format.file;
    std::size_t left = countRows(format, path);
    std::ifstream in(path, std::ios::binary);
    for (std::size_t row = 0; left > 0;) {
      // 10000 rows are read as 4096, 4096 and 1808.
      const std::size_t count = std::min(left, kRowsPerRead);
      buffer.resize(count * size);
      // A failed open or a file that shrank after counting also ends up here, since a short read
      // sets the fail state.
      if (!in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()))) {
        throw RowFileError(path.string() + ": cannot be read");
      }
      for (std::size_t k = 0; k < count; ++k, ++row) {
        addRow(format, buffer.data() + k * size, path, row, rows, index, value);
      }
      left -= count;
    }
  }
  return rows;
}

}  // namespace tamrik::train
