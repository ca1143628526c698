// The rules document: a small subset of Markdown read into sections of blocks, and the inline bold and
// italic spans of a text. Pure functions, no GTK; the rules screen draws what these return.
//
// The subset:
//   * "<!-- ... -->" comments (possibly over several lines) are removed before anything else.
//   * "# Title" starts a section; text before the first such line is dropped.
//   * "### Text" is a subheading.
//   * Consecutive text lines form one paragraph (trimmed, joined with one blank); an empty line ends it.
//   * "- item" and "* item" lines form one bullet list.
//   * "| a | b |" lines form one table of (label, value) rows; alignment rows ("|---|:--:|") add
//     nothing, columns after the second are ignored, and the first row (the header) is not kept.
//   * Everything else ("## ", indented lines, a lone "#") is ordinary paragraph text. Parsing never
//     fails.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/catalog.h"

namespace tamrik::rules {

struct Subheading {
  std::string text;
  friend bool operator==(const Subheading&, const Subheading&) = default;
};

struct Paragraph {
  std::string text;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct BulletList {
  std::vector<std::string> items;
  friend bool operator==(const BulletList&, const BulletList&) = default;
};

struct TableRow {
  std::string label;
  std::string value;
  friend bool operator==(const TableRow&, const TableRow&) = default;
};

struct Table {
  std::vector<TableRow> rows;  // without the header row; may be empty
  friend bool operator==(const Table&, const Table&) = default;
};

using Block = std::variant<Subheading, Paragraph, BulletList, Table>;

struct Section {
  std::string title;
  std::vector<Block> blocks;  // in document order; a section without blocks is drawn as a plain heading
  friend bool operator==(const Section&, const Section&) = default;
};

// Reads a whole document (UTF-8, lines separated by "\n"; a trailing "\r" counts as white space).
std::vector<Section> parseDocument(std::string_view text);

// One run of text with its style.
struct InlineSpan {
  bool bold = false;
  bool italic = false;
  std::string text;
  friend bool operator==(const InlineSpan&, const InlineSpan&) = default;
};

// Splits a paragraph, list item or table label into spans, left to right: "**text**" is bold (the
// shortest closing "**" on the same line), "*text*" is italic (no asterisk inside), everything else
// plain. Empty plain runs between or around marked spans are left out; a text without any marked span,
// the empty text included, is one plain span with the whole text. An unclosed asterisk stays plain.
std::vector<InlineSpan> inlineSpans(std::string_view text);

// "assets/rules/rules_ru.md" for Russian, "assets/rules/rules_en.md" for English.
std::string documentPath(i18n::Language language);

}  // namespace tamrik::rules
