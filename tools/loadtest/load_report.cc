/*
 * Renders a finished LoadReport in two forms from the same figures: formatTable builds aligned
 * text rows, reportJson a JSON object. Both derive their rates and their bytes per connection
 * through the same helpers, so the two forms agree apart from rounding. The functions only read
 * the report and keep no state. anyError condenses the failure counters and the server's exit into
 * one verdict, which the JSON carries as "ok".
 */
#include "tools/loadtest/load_report.h"

#include <cstdio>
#include <string_view>

namespace tamrik::loadtest {
namespace {

// `format` must hold exactly one conversion, for a double. A result longer than 63 characters is
// cut to fit the buffer, which snprintf still terminates.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string row(std::string_view name, const std::string& value) {
  std::string line(name);
  // Values start at column 30: "tables" gets 24 spaces. A name of 30 characters or more still gets
  // one space, so name and value can't run together.
  line.resize(std::max<std::size_t>(line.size() + 1, 30), ' ');
  return line + value + "\n";
}

// A run that ended before any play time has a rate of 0 rather than a division by zero, which
// would put inf or nan into both forms.
double perSecond(std::int64_t count, double seconds) { return seconds > 0 ? count / seconds : 0; }

}  // namespace

// A single failure of any kind is enough. serverExitClean starts as true, so a run that spawned no
// server isn't failed by it.
bool LoadReport::anyError() const {
  return !clients.errorFrames.empty() || clients.connectionFailures > 0 || clients.unexpectedCloses > 0 ||
         clients.badFrames > 0 || clients.unanswerableRequests > 0 || !serverExitClean;
}

double perConnectionBytes(std::int64_t kib, std::int64_t baseKib, int connections) {
  // Growth over the base reading, shared out evenly: from 1000 to 3000 KiB with 100 connections is
  // 2000 * 1024 / 100 = 20480 bytes. The result is negative when the reading lies below the base.
  // The cast makes the division a floating-point one.
  return connections > 0 ? static_cast<double>(kib - baseKib) * 1024 / connections : 0;
}

std::string formatTable(const LoadReport& report) {
  std::string text;
  text += row("tables", std::to_string(report.tables));
  text += row("play time (s)", formatted("%.1f", report.playSeconds));
  text += row("connections peak / at end",
              std::to_string(report.clients.peakConnections) + " / " + std::to_string(report.connectionsAtEnd));
  // Both directions are divided by the same play time: 1200 frames in over 60 s print as 20.0.
  text += row("frames in / out per s", formatted("%.1f", perSecond(report.clients.framesIn, report.playSeconds)) + " / " +
                                           formatted("%.1f", perSecond(report.clients.framesOut, report.playSeconds)));
  text += row("matches finished", std::to_string(report.clients.matchesFinished));
  // Shared by the two latency rows so that they keep the same layout; the count shows how many
  // samples the percentiles rest on.
  const auto latencyRow = [](const LatencySummary& latency) {
    return formatted("%.2f", latency.median) + " / " + formatted("%.2f", latency.p99) + " / " +
           formatted("%.2f ms", latency.max) + " (" + std::to_string(latency.count) + " answers)";
  };
  text += row("latency median / p99 / max", latencyRow(report.clients.latencyMs));
  // The row is left out when the guests have no figures of their own, so the number of rows varies
  // between runs.
  if (const auto& guests = report.clients.guestLatencyMs) text += row("guests' latency", latencyRow(*guests));
  if (const auto& memory = report.memory) {
    text += row("server RSS before (KiB)", std::to_string(memory->beforeConnections));
    text += row("server RSS idle (KiB)", std::to_string(memory->idle) + " at " +
                                             std::to_string(memory->idleConnections) + " connections, " +
                                             formatted("%.0f B", perConnectionBytes(memory->idle, memory->beforeConnections,
                                                                                    memory->idleConnections)) +
                                             " each");
    text += row("server RSS playing (KiB)",
                std::to_string(memory->playing) + " at " + std::to_string(memory->playingConnections) +
                    " connections, " +
                    formatted("%.0f B", perConnectionBytes(memory->playing, memory->beforeConnections,
                                                           memory->playingConnections)) +
                    " each");
  } else {
    text += row("server RSS", "not measured (no server process)");
  }
  std::string codes;
  // The map yields the codes in sorted order, so equal runs print equal rows. The comma goes
  // before each entry but the first, as in "a 2, b 1".
  for (const auto& [code, count] : report.clients.errorFrames) {
    codes += (codes.empty() ? "" : ", ") + code + " " + std::to_string(count);
  }
  text += row("error frames", codes.empty() ? "none" : codes);
  text += row("connection failures", std::to_string(report.clients.connectionFailures));
  text += row("unexpected closes", std::to_string(report.clients.unexpectedCloses));
  text += row("undecodable frames", std::to_string(report.clients.badFrames));
  text += row("unanswerable requests", std::to_string(report.clients.unanswerableRequests));
  if (!report.serverExit.empty()) text += row("server exit", report.serverExit);
  return text;
}

// Numbers go in unrounded, unlike in the table, so a script can compare them at full precision.
Json reportJson(const LoadReport& report) {
  Json json;
  json["tables"] = report.tables;
  json["playSeconds"] = report.playSeconds;
  json["connections"] = {{"peak", report.clients.peakConnections}, {"atEnd", report.connectionsAtEnd}};
  json["framesPerSecond"] = {{"in", perSecond(report.clients.framesIn, report.playSeconds)},
                             {"out", perSecond(report.clients.framesOut, report.playSeconds)}};
  json["matchesFinished"] = report.clients.matchesFinished;
  const auto latencyJson = [](const LatencySummary& latency) -> Json {
    return {{"count", latency.count}, {"median", latency.median}, {"p99", latency.p99}, {"max", latency.max}};
  };
  json["latencyMs"] = latencyJson(report.clients.latencyMs);
  if (const auto& guests = report.clients.guestLatencyMs) json["guestLatencyMs"] = latencyJson(*guests);
  if (const auto& memory = report.memory) {
    json["serverMemory"] = {
        {"beforeKiB", memory->beforeConnections},
        {"idle",
         {{"kiB", memory->idle},
          {"connections", memory->idleConnections},
          {"bytesPerConnection", perConnectionBytes(memory->idle, memory->beforeConnections, memory->idleConnections)}}},
        {"playing",
         {{"kiB", memory->playing},
          {"connections", memory->playingConnections},
          {"bytesPerConnection",
           perConnectionBytes(memory->playing, memory->beforeConnections, memory->playingConnections)}}}};
  } else {
    // The key stays, with null, when memory wasn't measured; guestLatencyMs and serverExit are
    // left out entirely in their absent case. A script has to handle both ways.
    json["serverMemory"] = nullptr;
  }
  // Made an object from the start, so a run without error frames still gives an empty object here.
  Json codes = Json::object();
  for (const auto& [code, count] : report.clients.errorFrames) codes[code] = count;
  json["errors"] = {{"errorFrames", codes},
                    {"connectionFailures", report.clients.connectionFailures},
                    {"unexpectedCloses", report.clients.unexpectedCloses},
                    {"undecodableFrames", report.clients.badFrames},
                    {"unanswerableRequests", report.clients.unanswerableRequests}};
  if (!report.serverExit.empty()) json["serverExit"] = {{"text", report.serverExit}, {"clean", report.serverExitClean}};
  // Taken from anyError, so a new kind of failure added there reaches the JSON verdict too.
  json["ok"] = !report.anyError();
  return json;
}

}  // namespace tamrik::loadtest
