/*
 * Turns the rules text into sections of blocks, and a single text into styled runs. parseDocument
 * strips comments, then sorts each line into a SectionBuilder, which gathers paragraph lines, list
 * items and table rows until a line of another kind flushes them into a finished block. A title
 * line closes the section before it, with the blocks finished so far. The string views used on the
 * way point into the stripped text and are copied into strings before parseDocument returns.
 * inlineSpans stands apart: it works on one text at a time and keeps no state between calls.
 */
#include "ui/rules/rules_document.h"

#include <optional>
#include <utility>

namespace tamrik::rules {
namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

std::string_view trimEnd(std::string_view text) {
  const auto last = text.find_last_not_of(kWhiteSpace);
  return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string_view trim(std::string_view text) {
  text = trimEnd(text);
  const auto first = text.find_first_not_of(kWhiteSpace);
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

std::string withoutComments(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (;;) {
    const auto open = text.find("<!--");
    if (open == std::string_view::npos) break;
    // The search starts behind the four opening characters, so their dashes cannot serve as part
    // of the closing mark too. Line breaks inside a comment go with it, which joins the text
    // before and after into one line.
    const auto close = text.find("-->", open + 4);
    if (close == std::string_view::npos) break;  // an unclosed comment is kept as text
    result.append(text.substr(0, open));
    text.remove_prefix(close + 3);
  }
  result.append(text);
  return result;
}

// "---", ":--", "--:", ":-:": a cell of a table's alignment row.
bool isAlignmentMarker(std::string_view cell) {
  // Takes at most one colon off each end; what is left must be dashes alone. ":-:" leaves "-" and
  // passes, while ":" leaves nothing and does not.
  if (!cell.empty() && cell.front() == ':') cell.remove_prefix(1);
  if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
  return !cell.empty() && cell.find_first_not_of('-') == std::string_view::npos;
}

// The row a table line adds: its first two cells, unless every cell is an alignment marker or the line
// has fewer than two cells.
std::optional<TableRow> tableRow(std::string_view line) {
  std::vector<std::string_view> cells;
  while (!line.empty()) {
    const auto bar = line.find('|');
    const auto cell = trim(line.substr(0, bar));
    // Drops the empty pieces outside the outer bars. An empty cell between bars goes too: "| a | |
    // c |" gives a and c.
    if (!cell.empty()) cells.push_back(cell);
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  for (const auto cell : cells) {
    if (isAlignmentMarker(cell)) continue;
    if (cells.size() < 2) return std::nullopt;
    return TableRow{std::string(cells[0]), std::string(cells[1])};
  }
  return std::nullopt;
}

// The pending blocks of the section being read.
class SectionBuilder {
 public:
  void addParagraphLine(std::string_view line) { paragraph_.emplace_back(line); }
  void addListItem(std::string_view item) { items_.emplace_back(item); }
  void addTableRow(TableRow row) { rows_.push_back(std::move(row)); }
  // Goes straight into the finished blocks, so pending lines must be flushed first to keep
  // document order.
  void addSubheading(std::string_view text) { blocks_.emplace_back(Subheading{std::string(text)}); }

  void flushParagraph() {
    if (paragraph_.empty()) return;
    std::string joined;
    for (std::size_t i = 0; i < paragraph_.size(); ++i) {
      if (i > 0) joined += ' ';
      joined += paragraph_[i];
    }
    blocks_.emplace_back(Paragraph{std::move(joined)});
    paragraph_.clear();
  }
  void flushList() {
    if (items_.empty()) return;
    blocks_.emplace_back(BulletList{std::move(items_)});
    items_.clear();
  }
  void flushTable() {
    // No Table block is made without a row; parseDocument relies on this when it erases the first
    // one.
    if (rows_.empty()) return;
    blocks_.emplace_back(Table{std::move(rows_)});
    rows_.clear();
  }
  void flushAll() {
    // At most one of the three holds anything, as parseDocument flushes the other two before
    // adding to one, so their order here does not matter.
    flushParagraph();
    flushList();
    flushTable();
  }

  std::vector<Block> takeBlocks() { return std::exchange(blocks_, {}); }

 private:
  std::vector<Block> blocks_;
  std::vector<std::string> paragraph_;
  std::vector<std::string> items_;
  std::vector<TableRow> rows_;
};

}  // namespace

std::vector<Section> parseDocument(std::string_view text) {
  // 1. Comments go first, so a comment may hide whole lines or parts of one.
  const std::string source = withoutComments(text);

  std::vector<Section> sections;
  std::optional<std::string> title;
  SectionBuilder builder;
  const auto closeSection = [&] {
    // Taken even without a title: this discards the blocks in front of the first heading, which
    // would otherwise land in its section.
    auto blocks = builder.takeBlocks();
    if (title) sections.push_back(Section{std::move(*title), std::move(blocks)});
  };

  // 2. Line by line; the first test that fits decides what a line is.
  std::string_view rest = source;
  for (bool more = true; more;) {
    const auto newline = rest.find('\n');
    more = newline != std::string_view::npos;
    // Because the end is trimmed first, a "#" or "-" followed by blanks alone no longer matches
    // the tests below and becomes paragraph text.
    const auto line = trimEnd(rest.substr(0, newline));
    if (more) rest.remove_prefix(newline + 1);

    if (line.starts_with("# ")) {
      // Must come before closeSection, or the pending lines would fall into the next section.
      builder.flushAll();
      closeSection();
      title = std::string(line.substr(2));
    } else if (line.starts_with("### ")) {
      builder.flushAll();
      builder.addSubheading(line.substr(4));
    } else if (line.starts_with("|")) {
      builder.flushParagraph();
      builder.flushList();
      if (auto row = tableRow(line)) builder.addTableRow(std::move(*row));
    } else if (line.starts_with("- ") || line.starts_with("* ")) {
      builder.flushParagraph();
      builder.flushTable();
      builder.addListItem(line.substr(2));
    } else if (!line.empty()) {
      builder.flushList();
      builder.flushTable();
      builder.addParagraphLine(trim(line));
    } else {
      builder.flushAll();
    }
  }

  // 3. The last section, then every table loses its header row.
  builder.flushAll();
  closeSection();
  for (auto& section : sections) {
    for (auto& block : section.blocks) {
      if (auto* table = std::get_if<Table>(&block)) table->rows.erase(table->rows.begin());
    }
  }
  return sections;
}

std::vector<InlineSpan> inlineSpans(std::string_view text) {
  std::vector<InlineSpan> spans;
  std::size_t plainStart = 0;
  const auto addPlain = [&](std::size_t end) {
    if (end > plainStart) spans.push_back({false, false, std::string(text.substr(plainStart, end - plainStart))});
  };

  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '*') {
      ++at;
      continue;
    }
    // Bold: "**", at least one character other than a line break, the nearest "**" after it.
    if (text.substr(at).starts_with("**")) {
      // Starting at + 3 leaves room for one character, so "****" finds no close. In "***x***" the
      // close is at 4, which gives bold "*x" and a plain "*" after it.
      const auto close = text.find("**", at + 3);
      if (close != std::string_view::npos && text.substr(at + 2, close - at - 2).find_first_of("\r\n") == std::string_view::npos) {
        addPlain(at);
        spans.push_back({true, false, std::string(text.substr(at + 2, close - at - 2))});
        at = plainStart = close + 2;
        continue;
      }
    }
    // Italic: "*", at least one character that is not an asterisk, "*".
    const auto close = text.find('*', at + 1);
    if (close != std::string_view::npos && close > at + 1) {
      addPlain(at);
      spans.push_back({false, true, std::string(text.substr(at + 1, close - at - 1))});
      at = plainStart = close + 1;
      continue;
    }
    ++at;
  }
  addPlain(text.size());
  // Only the empty text gets here without a span, so callers receive at least one.
  if (spans.empty()) spans.push_back({false, false, std::string(text)});
  return spans;
}

std::string documentPath(i18n::Language language) {
  return std::string("assets/rules/") + (language == i18n::Language::russian ? "rules_ru" : "rules_en") + ".md";
}

}  // namespace tamrik::rules
