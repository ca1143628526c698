// The label set kept scrambled in the program, decoded once per process.
#include <string>

#include "i18n/catalog.h"
#include "i18n/label_cipher.h"

namespace tamrik::i18n {
namespace {

// The views refer to string literals, which live as long as the program, so nothing here owns
// memory.
struct ScrambledLabel {
  std::string_view name;
  std::string_view english;  // scrambled bytes; may contain NUL
  std::string_view russian;
};

// sizeof counts the closing NUL, hence the - 1; a view built from the pointer alone would end at
// the first zero byte inside the scrambled text.
#define TAMRIK_LABEL(key, english, russian) \
  ScrambledLabel{#key, std::string_view(english, sizeof(english) - 1), std::string_view(russian, sizeof(russian) - 1)},
constexpr ScrambledLabel kScrambled[] = {
#include "i18n/labels_scrambled.inc"
};
#undef TAMRIK_LABEL

constexpr std::size_t kLabelCount = std::size(kScrambled);

struct DecodedLabels {
  std::array<std::string, kLabelCount> english;
  std::array<std::string, kLabelCount> russian;
};

const DecodedLabels& decoded() {
  // A function-local static is initialised exactly once, also when threads race for it.
  static const DecodedLabels labels = [] {
    DecodedLabels result;
    for (std::size_t i = 0; i < kLabelCount; ++i) {
      // The key stream depends on position and language, so an entry moved in the table must be
      // scrambled again for its new index.
      result.english[i] = detail::scrambleBytes(kScrambled[i].english, detail::labelStreamSeed(i, Language::english));
      result.russian[i] = detail::scrambleBytes(kScrambled[i].russian, detail::labelStreamSeed(i, Language::russian));
    }
    return result;
  }();
  return labels;
}

// The cast relies on Label's values running from 0 in the table's order.
constexpr auto kAllLabels = [] {
  std::array<Label, kLabelCount> keys{};
  for (std::size_t i = 0; i < kLabelCount; ++i) keys[i] = static_cast<Label>(i);
  return keys;
}();

}  // namespace

void decodeLabels() { decoded(); }

// The view points into the static set and stays valid until exit. The key indexes the arrays
// directly, so it must be a member of the set.
std::string_view label(Language language, Label key) {
  const DecodedLabels& labels = decoded();
  auto index = static_cast<std::size_t>(key);
  return language == Language::russian ? labels.russian[index] : labels.english[index];
}

std::string_view keyName(Label key) { return kScrambled[static_cast<std::size_t>(key)].name; }

std::span<const Label> allLabels() { return kAllLabels; }

}  // namespace tamrik::i18n
