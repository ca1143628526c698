/*
 * Builds the first-deal lesson as plain data for one language. lessonBlocks pairs catalog texts
 * with fixed gaps and fills the chips block from lessonTrumpChips; chipLines and chipIsRed work
 * separately, from bare widths and chip text, and keep no state.
 */
#include "ui/table/lesson.h"

namespace tamrik::table {

using i18n::Text;

namespace {

constexpr std::array<std::string_view, 12> kEnglishTrumpChips{
    "K♣", "10♣", "A♣", "J♦", "J♥", "J♠", "J♣", "Q♦", "Q♥", "Q♠", "Q♣", "6♣"};
// These letters are Cyrillic, so "К♣" here and "K♣" above look alike but compare unequal.
constexpr std::array<std::string_view, 12> kRussianTrumpChips{
    "К♣", "10♣", "Т♣", "В♦", "В♥", "В♠", "В♣", "Д♦", "Д♥", "Д♠", "Д♣", "6♣"};

}  // namespace

std::span<const std::string_view> lessonTrumpChips(i18n::Language language) {
  return language == i18n::Language::russian ? kRussianTrumpChips : kEnglishTrumpChips;
}

bool chipIsRed(std::string_view chip) {
  return chip.find("♦") != std::string_view::npos || chip.find("♥") != std::string_view::npos;
}

std::vector<int> chipLines(const std::vector<double>& widths, double maxWidth, double gap) {
  std::vector<int> lines;
  double used = 0;
  for (double width : widths) {
    // The first chip pays no gap. After an oversized chip, `used` already exceeds the room, so the
    // next chip opens its own line.
    if (!lines.empty() && used + gap + width <= maxWidth) {
      ++lines.back();
      used += gap + width;
    } else {
      lines.push_back(1);
      used = width;
    }
  }
  return lines;
}

std::vector<LessonBlock> lessonBlocks(i18n::Language language) {
  const auto text = [language](Text key) { return std::string(i18n::text(language, key)); };
  using Kind = LessonBlock::Kind;
  const std::span<const std::string_view> chips = lessonTrumpChips(language);
  return {
      {Kind::title, 0, text(Text::lessonTrumpsTitle), {}},
      {Kind::body, 10, text(Text::lessonTrumpsBody), {}},
      {Kind::chips, 14, {}, {chips.begin(), chips.end()}},
      {Kind::order, 8, text(Text::lessonTrumpsOrder), {}},
      {Kind::gotIt, 16, text(Text::tutorialGotIt), {}},
  };
}

}  // namespace tamrik::table
