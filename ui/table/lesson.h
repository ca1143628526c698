// The first-deal lesson: when it is shown, and what its panel holds, top to bottom. Pure; the prompt
// layer (prompts_view.h) draws the panel.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog.h"

namespace tamrik::table {

// The twelve trumps as the lesson's chips, weakest first, lettered as the cards of `language` are
// (J, Q, K, A in English; В, Д, К, Т in Russian).
std::span<const std::string_view> lessonTrumpChips(i18n::Language language);

// A chip's text is red (#C02020) when it holds "♦" or "♥", otherwise near black (#16180E).
bool chipIsRed(std::string_view chip);

// Splits chips of the given widths into centred lines at most `maxWidth` wide, `gap` apart: each line
// takes chips while they fit (a chip wider than the room gets a line of its own). Answers the number of
// chips on each line, in order.
std::vector<int> chipLines(const std::vector<double>& widths, double maxWidth, double gap);

// One block of the lesson panel, with the gap above it.
struct LessonBlock {
  enum class Kind : std::uint8_t { title, body, chips, order, gotIt };
  Kind kind = Kind::title;
  double gapAbove = 0;
  std::string text;                     // empty for the chips
  std::vector<std::string_view> chips;  // the chips block only
  friend bool operator==(const LessonBlock&, const LessonBlock&) = default;
};

// Title (`lessonTrumpsTitle`), 10, body (`lessonTrumpsBody`), 14, the chips, 8, the order line
// (`lessonTrumpsOrder`), 16, the button (`tutorialGotIt`).
std::vector<LessonBlock> lessonBlocks(i18n::Language language);

}  // namespace tamrik::table
