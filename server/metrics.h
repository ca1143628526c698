// The server's counters for its operator, read by GET /metrics in the Prometheus text format. Every
// member is safe to call from any thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tamrik::server {

enum class TableState : std::uint8_t { waiting, playing, finished };

class Metrics {
 public:
  void connectionOpened();
  void connectionClosed();
  void frameIn();
  void frameOut();
  // One "error" frame sent (or a connection refused) with this code.
  void error(std::string_view code);
  void matchStarted();
  void matchFinished();
  // The number of live tables in each state, as the game side last counted them.
  void setTables(TableState state, std::int64_t count);
  // The time from a seat's answer to the next event the table sent.
  void answerToEvent(std::chrono::microseconds latency);

  // tamrik_connections, tamrik_tables{state="..."}, tamrik_matches_started_total,
  // tamrik_matches_finished_total, tamrik_frames_in_total, tamrik_frames_out_total,
  // tamrik_errors_total{code="..."} and the histogram tamrik_answer_to_event_seconds.
  std::string prometheusText() const;

  // The histogram's upper bounds, in seconds.
  static constexpr std::array<double, 12> kLatencyBounds{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                         0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

 private:
  std::atomic<std::int64_t> connections_{0};
  std::array<std::atomic<std::int64_t>, 3> tables_{};
  std::atomic<std::uint64_t> matchesStarted_{0};
  std::atomic<std::uint64_t> matchesFinished_{0};
  std::atomic<std::uint64_t> framesIn_{0};
  std::atomic<std::uint64_t> framesOut_{0};
  mutable std::mutex errorsMutex_;
  std::map<std::string, std::uint64_t, std::less<>> errors_;
  std::array<std::atomic<std::uint64_t>, kLatencyBounds.size() + 1> latencyBuckets_{};  // last: +Inf
  std::atomic<std::uint64_t> latencySumMicros_{0};
};

}  // namespace tamrik::server
