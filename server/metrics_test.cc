/*
 * Checks the text that Metrics builds, first as one exact string with every family in it, then by
 * single lines around the bounds of the latency histogram. Each test fills a Metrics of its own
 * and reads it back only through prometheusText, so recording and formatting are tested together.
 */
#include "server/metrics.h"

#include <gtest/gtest.h>

namespace tamrik::server {
namespace {

using std::chrono::microseconds;

// The whole text is compared, so a reworded help line, a moved family or another number format
// fails here as well.
TEST(Metrics, TextHasEveryFamilyWithHelpTypeAndItsSamples) {
  Metrics metrics;
  metrics.connectionOpened();
  metrics.connectionOpened();
  metrics.connectionClosed();
  // Set out of order, with finished left alone: the text still lists waiting, playing and finished
  // in turn, and the state never set shows 0.
  metrics.setTables(TableState::playing, 4);
  metrics.setTables(TableState::waiting, 2);
  metrics.matchStarted();
  metrics.matchStarted();
  metrics.matchFinished();
  metrics.frameIn();
  metrics.frameOut();
  metrics.frameOut();
  // Recorded out of alphabetical order, while the text is expected to list bad_request before
  // flood.
  metrics.error("flood");
  metrics.error("bad_request");
  metrics.error("bad_request");
  // Holds one of each character that needs escaping; the line feed must not split the sample's
  // line in two.
  metrics.error("we\"ird\\\n");
  // 300 microseconds falls in the first bucket and 1.5 seconds in the one up to 2.5. The running
  // count therefore stays at 1 through the bound 1 and is 2 from 2.5 on, and the sum is 0.0003 +
  // 1.5 = 1.5003.
  metrics.answerToEvent(microseconds(300));
  metrics.answerToEvent(microseconds(1500000));
  EXPECT_EQ(metrics.prometheusText(),
            "# HELP tamrik_connections WebSocket connections open now.\n"
            "# TYPE tamrik_connections gauge\n"
            "tamrik_connections 1\n"
            "# HELP tamrik_tables Live tables by state.\n"
            "# TYPE tamrik_tables gauge\n"
            "tamrik_tables{state=\"waiting\"} 2\n"
            "tamrik_tables{state=\"playing\"} 4\n"
            "tamrik_tables{state=\"finished\"} 0\n"
            "# HELP tamrik_matches_started_total Matches started.\n"
            "# TYPE tamrik_matches_started_total counter\n"
            "tamrik_matches_started_total 2\n"
            "# HELP tamrik_matches_finished_total Matches played to the end.\n"
            "# TYPE tamrik_matches_finished_total counter\n"
            "tamrik_matches_finished_total 1\n"
            "# HELP tamrik_frames_in_total WebSocket frames received.\n"
            "# TYPE tamrik_frames_in_total counter\n"
            "tamrik_frames_in_total 1\n"
            "# HELP tamrik_frames_out_total WebSocket frames sent.\n"
            "# TYPE tamrik_frames_out_total counter\n"
            "tamrik_frames_out_total 2\n"
            "# HELP tamrik_errors_total Error frames sent and connections refused, by code.\n"
            "# TYPE tamrik_errors_total counter\n"
            "tamrik_errors_total{code=\"bad_request\"} 2\n"
            "tamrik_errors_total{code=\"flood\"} 1\n"
            "tamrik_errors_total{code=\"we\\\"ird\\\\\\n\"} 1\n"
            "# HELP tamrik_answer_to_event_seconds Time from a seat's answer to the next event its table sent.\n"
            "# TYPE tamrik_answer_to_event_seconds histogram\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.0005\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.001\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.0025\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.005\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.01\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.025\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.05\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.1\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.25\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"0.5\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"1\"} 1\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"2.5\"} 2\n"
            "tamrik_answer_to_event_seconds_bucket{le=\"+Inf\"} 2\n"
            "tamrik_answer_to_event_seconds_sum 1.5003\n"
            "tamrik_answer_to_event_seconds_count 2\n");
}

// The cumulative count at each bound, for latencies on, just above and beyond the bounds.
TEST(Metrics, HistogramBucketsCountUpToAndIncludingTheirBound) {
  Metrics metrics;
  // -5 counts as 0 and joins 500, which lies right on the first bound: 2 in all. 501 and 1000 go
  // up to 0.001 and make 4, 10000 makes 5 at 0.01, and 2500000, on the last bound, makes 6. The
  // last two lie beyond every bound and show only in +Inf, which makes 8.
  for (const int micros : {-5, 500, 501, 1000, 10000, 2500000, 2500001, 60000000}) {
    metrics.answerToEvent(microseconds(micros));
  }
  const std::string text = metrics.prometheusText();
  struct Case {
    std::string_view line;
  };
  // The line feed at the end of each line keeps an expected 2 from matching the start of a longer
  // number such as 20. Bounds that got no latency of their own, such as 0.005 and 1, repeat the
  // count before them.
  for (const Case c : {Case{"_bucket{le=\"0.0005\"} 2\n"}, Case{"_bucket{le=\"0.001\"} 4\n"},
                       Case{"_bucket{le=\"0.005\"} 4\n"}, Case{"_bucket{le=\"0.01\"} 5\n"},
                       Case{"_bucket{le=\"1\"} 5\n"}, Case{"_bucket{le=\"2.5\"} 6\n"},
                       Case{"_bucket{le=\"+Inf\"} 8\n"}, Case{"_count 8\n"}}) {
    EXPECT_NE(text.find("tamrik_answer_to_event_seconds" + std::string(c.line)), std::string::npos) << c.line;
  }
}

}  // namespace
}  // namespace tamrik::server
