// The nicknames of computer opponents and the choice of two of them from a match seed.
#include <limits>
#include <numeric>
#include <utility>

#include "i18n/catalog.h"

namespace tamrik::i18n {
namespace {

// Well-known fictional characters and historical figures, one or two words each. Entries are never
// reordered or removed: saved matches find their opponents again through this order.
constexpr OpponentName kOpponentNames[] = {
    {"Sherlock Holmes", "Шерлок Холмс"},
    {"Doctor Watson", "Доктор Ватсон"},
    {"Miss Marple", "Мисс Марпл"},
    {"Hercule Poirot", "Эркюль Пуаро"},
    {"Robin Hood", "Робин Гуд"},
    {"Don Quixote", "Дон Кихот"},
    {"Sancho Panza", "Санчо Панса"},
    {"Baron Munchausen", "Барон Мюнхгаузен"},
    {"Captain Nemo", "Капитан Немо"},
    {"Robinson Crusoe", "Робинзон Крузо"},
    {"Gulliver", "Гулливер"},
    {"D’Artagnan", "Д’Артаньян"},
    {"Athos", "Атос"},
    {"Porthos", "Портос"},
    {"Aramis", "Арамис"},
    {"Monte Cristo", "Монте-Кристо"},
    {"Cyrano", "Сирано"},
    {"Hamlet", "Гамлет"},
    {"Falstaff", "Фальстаф"},
    {"Faust", "Фауст"},
    {"Odysseus", "Одиссей"},
    {"Hercules", "Геракл"},
    {"Cleopatra", "Клеопатра"},
    {"Julius Caesar", "Юлий Цезарь"},
    {"Napoleon", "Наполеон"},
    {"Marco Polo", "Марко Поло"},
    {"Columbus", "Колумб"},
    {"Leonardo", "Леонардо"},
    {"Galileo", "Галилей"},
    {"Archimedes", "Архимед"},
    {"Socrates", "Сократ"},
    {"Mozart", "Моцарт"},
    {"Casanova", "Казанова"},
    {"Cagliostro", "Калиостро"},
    {"Ilya Muromets", "Илья Муромец"},
    {"Baba Yaga", "Баба-яга"},
    {"Koschei", "Кощей"},
    {"Ostap Bender", "Остап Бендер"},
    {"Onegin", "Онегин"},
    {"Karlsson", "Карлсон"},
    {"Alice", "Алиса"},
    {"Cheshire Cat", "Чеширский Кот"},
    {"Peter Pan", "Питер Пэн"},
    {"Tom Sawyer", "Том Сойер"},
    {"Phileas Fogg", "Филеас Фогг"},
    {"King Arthur", "Король Артур"},
    {"Merlin", "Мерлин"},
};
static_assert(std::size(kOpponentNames) == 47);

constexpr std::size_t kNameCount = std::size(kOpponentNames);

// SplitMix64: a small, fully specified generator, so the same seed picks the same names on every
// build and platform (the standard library's distributions are not specified that exactly).
class NameShuffleRng {
 public:
  explicit NameShuffleRng(std::int64_t seed) : state_(static_cast<std::uint64_t>(seed)) {}

  // A uniform number in [0, bound), bound > 0, without modulo bias.
  std::uint64_t below(std::uint64_t bound) {
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                                std::numeric_limits<std::uint64_t>::max() % bound;
    std::uint64_t value = next();
    while (value >= limit) value = next();
    return value % bound;
  }

 private:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

}  // namespace

std::span<const OpponentName> opponentNames() { return kOpponentNames; }

std::array<OpponentName, 2> opponentsForSeed(std::int64_t seed) {
  std::array<std::size_t, kNameCount> order{};
  std::iota(order.begin(), order.end(), std::size_t{0});
  NameShuffleRng rng(seed);
  // Backwards Fisher–Yates: entry j − 1 trades places with a random entry below j.
  for (std::size_t j = kNameCount; j >= 2; --j) {
    std::swap(order[j - 1], order[rng.below(j)]);
  }
  return {kOpponentNames[order[0]], kOpponentNames[order[1]]};
}

}  // namespace tamrik::i18n
