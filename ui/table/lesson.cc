/*
 * Works out the lesson panel's content and how its chips wrap, from plain values and without any
 * drawing.
 */
#include "ui/table/lesson.h"

namespace tamrik::table {

using i18n::Text;

bool chipIsRed(std::string_view chip) {
  return chip.find("♦") != std::string_view::npos || chip.find("♥") != std::string_view::npos;
}

std::vector<int> chipLines(const std::vector<double>& widths, double maxWidth, double gap) {
  std::vector<int> lines;
  double used = 0;
  for (double width : widths) {
    // The first chip skips the width test, so no line is ever empty. With room 100 and gap 6,
    // widths 40 and 50 use 96; another 40 would need 142 and opens a new line.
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
  return {
      {Kind::title, 0, text(Text::lessonTrumpsTitle), {}},
      {Kind::body, 10, text(Text::lessonTrumpsBody), {}},
      {Kind::chips, 14, {}, {kLessonTrumpChips.begin(), kLessonTrumpChips.end()}},
      {Kind::order, 8, text(Text::lessonTrumpsOrder), {}},
      {Kind::gotIt, 16, text(Text::tutorialGotIt), {}},
  };
}

}  // namespace tamrik::table
