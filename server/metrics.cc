/*
 * Counts what the server does and writes the counts out as Prometheus text. Plain counts are
 * relaxed atomics, while errors are kept by code in a map under a mutex. Latencies go into
 * separate buckets that are added up only when the text is built. prometheusText loads the values
 * one after another, so a text made while other threads are counting may mix slightly different
 * moments.
 */
#include "server/metrics.h"

#include <algorithm>
#include <charconv>

namespace tamrik::server {

namespace {

// The shortest text without an exponent that reads back as `value`: "0.0005", "1", "2.5".
std::string number(double value) {
  char text[400];  // room for any double written out in full
  // Without a precision, to_chars gives the fewest digits that read back as the same value. It
  // writes no terminating zero, so the string is built from the two pointers.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, end);
}

// A label value in the text format: backslash, double quote and line feed escaped.
std::string labelValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    // The backslash goes in ahead of the character itself, so a"b becomes a\"b. A raw line feed
    // would end the sample's line early, so it is replaced by a backslash and the letter n.
    if (c == '\\' || c == '"') escaped += '\\';
    if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Written once for each family, ahead of its samples. A histogram passes its bare name here,
// without _bucket, _sum or _count.
void header(std::string& text, std::string_view name, std::string_view type, std::string_view help) {
  text.append("# HELP ").append(name).append(" ").append(help).append("\n");
  text.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// The labels come ready made, as in state="waiting", with their values already escaped; when there
// are none, the braces are left out.
void sample(std::string& text, std::string_view name, std::string_view labels, std::string_view value) {
  text.append(name);
  if (!labels.empty()) text.append("{").append(labels).append("}");
  text.append(" ").append(value).append("\n");
}

}  // namespace

// Relaxed order is enough for these counters: each is a number on its own, and no other data is
// published through it.
void Metrics::connectionOpened() { connections_.fetch_add(1, std::memory_order_relaxed); }
// Each close must follow an open that was counted, or the gauge drops below zero, which its signed
// type would show as it is.
void Metrics::connectionClosed() { connections_.fetch_sub(1, std::memory_order_relaxed); }
void Metrics::frameIn() { framesIn_.fetch_add(1, std::memory_order_relaxed); }
void Metrics::frameOut() { framesOut_.fetch_add(1, std::memory_order_relaxed); }
void Metrics::matchStarted() { matchesStarted_.fetch_add(1, std::memory_order_relaxed); }
void Metrics::matchFinished() { matchesFinished_.fetch_add(1, std::memory_order_relaxed); }

void Metrics::error(std::string_view code) {
  std::lock_guard lock(errorsMutex_);
  // The map's transparent comparison looks the code up without building a string; one is made only
  // for the first error with that code. Entries are not removed, so each new code adds a line to
  // every later text.
  auto found = errors_.find(code);
  if (found == errors_.end()) found = errors_.emplace(std::string(code), 0).first;
  ++found->second;
}

void Metrics::setTables(TableState state, std::int64_t count) {
  // Replaces the last count instead of adding to it.
  tables_[static_cast<std::size_t>(state)].store(count, std::memory_order_relaxed);
}

void Metrics::answerToEvent(std::chrono::microseconds latency) {
  // A negative latency counts as zero, since added to the unsigned sum it would make the sum fall,
  // or wrap round to a huge number.
  const std::int64_t micros = std::max<std::int64_t>(latency.count(), 0);
  const double seconds = static_cast<double>(micros) / 1e6;
  // The first bound at or above the latency: buckets are stored apart and added up when read.
  const auto bucket = std::ranges::lower_bound(kLatencyBounds, seconds) - kLatencyBounds.begin();
  // 500 microseconds gives index 0, as 0.0005 is not below itself, and 501 gives index 1. Anything
  // above 2.5 seconds gives index 12, one past the last bound, which is the extra +Inf slot.
  latencyBuckets_[static_cast<std::size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
  latencySumMicros_.fetch_add(static_cast<std::uint64_t>(micros), std::memory_order_relaxed);
}

std::string Metrics::prometheusText() const {
  std::string text;
  header(text, "tamrik_connections", "gauge", "WebSocket connections open now.");
  sample(text, "tamrik_connections", {}, std::to_string(connections_.load(std::memory_order_relaxed)));

  header(text, "tamrik_tables", "gauge", "Live tables by state.");
  // Must keep the order of TableState, because setTables uses the enum's value as the index into
  // tables_. A new state needs a name here and a longer array.
  constexpr std::string_view kStates[] = {"waiting", "playing", "finished"};
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    sample(text, "tamrik_tables", "state=\"" + std::string(kStates[i]) + "\"",
           std::to_string(tables_[i].load(std::memory_order_relaxed)));
  }

  const auto counter = [&text](std::string_view name, std::string_view help, std::uint64_t value) {
    header(text, name, "counter", help);
    sample(text, name, {}, std::to_string(value));
  };
  counter("tamrik_matches_started_total", "Matches started.", matchesStarted_.load(std::memory_order_relaxed));
  counter("tamrik_matches_finished_total", "Matches played to the end.", matchesFinished_.load(std::memory_order_relaxed));
  counter("tamrik_frames_in_total", "WebSocket frames received.", framesIn_.load(std::memory_order_relaxed));
  counter("tamrik_frames_out_total", "WebSocket frames sent.", framesOut_.load(std::memory_order_relaxed));

  header(text, "tamrik_errors_total", "counter", "Error frames sent and connections refused, by code.");
  {
    // Held only while the map is walked, so that error() on another thread waits no longer than
    // that. The map is sorted, so the codes come out in a steady order.
    std::lock_guard lock(errorsMutex_);
    for (const auto& [code, count] : errors_) {
      sample(text, "tamrik_errors_total", "code=\"" + labelValue(code) + "\"", std::to_string(count));
    }
  }

  constexpr std::string_view kLatency = "tamrik_answer_to_event_seconds";
  header(text, kLatency, "histogram", "Time from a seat's answer to the next event its table sent.");
  const std::string bucketName = std::string(kLatency) + "_bucket";
  std::uint64_t cumulative = 0;
  for (std::size_t i = 0; i < latencyBuckets_.size(); ++i) {
    // Each bucket in the text includes all those below it: stored counts of 1, 0 and 2 are written
    // as 1, 1 and 3.
    cumulative += latencyBuckets_[i].load(std::memory_order_relaxed);
    const std::string bound = i < kLatencyBounds.size() ? number(kLatencyBounds[i]) : "+Inf";
    sample(text, bucketName, "le=\"" + bound + "\"", std::to_string(cumulative));
  }
  const double sum = static_cast<double>(latencySumMicros_.load(std::memory_order_relaxed)) / 1e6;
  sample(text, std::string(kLatency) + "_sum", {}, number(sum));
  // Taken from the buckets just written, not from a counter of its own, so the count always equals
  // the +Inf bucket. The sum is loaded separately and may differ by a latency recorded meanwhile.
  sample(text, std::string(kLatency) + "_count", {}, std::to_string(cumulative));
  return text;
}

}  // namespace tamrik::server
