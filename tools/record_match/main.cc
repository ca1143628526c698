// tamrik-record-match: records what one client of an online table receives and answers over a whole
// match, as JSON lines, for the network driver's tests to replay. The match is the server's own
// TableMatch on a virtual clock: the recorded seat is a client that answers at once with a fixed legal
// choice, the other two are computer seats. Optionally the client's network goes dead after a number of
// frames and it comes back after the computer has played for it, so that the record holds a rejoin's
// resync.
//
//   tamrik-record-match SEED SEAT GOAT_MARKS [CUT_AFTER_FRAMES] > match.jsonl
//
// The first line is {"seat": SEAT}; each further line is {"in": frame} for a frame received or
// {"out": frame} for an answer sent, each frame the protocol's JSON object. The network goes dead only
// while no request is open, so that every request the client received it also answered.
#include <array>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/manual_loop.h"
#include "online/protocol/codec.h"
#include "server/match/table_match.h"

namespace tamrik {
namespace {

// Frames for the recorded seat, while it is connected.
class Recorder final : public server::SeatOutlet {
 public:
  Recorder(int seat, std::optional<int> cutAfter) : seat_(seat), cutAfter_(cutAfter) {}
  void send(int seat, std::string frame) override {
    if (seat != seat_ || !connected) return;
    // The network goes dead between two frames, with no request waiting for an answer: this frame and
    // those after it are lost until the client is back.
    if (cutAfter_ && !cut && !pending && received >= *cutAfter_) {
      cut = true;
      connected = false;
      return;
    }
    const online::ServerMessage message = online::decodeServerMessage(frame);
    if (const auto* asked = std::get_if<online::RequestMessage>(&message)) pending = asked->request;
    write("in", frame);
    ++received;
  }
  void write(const char* direction, const std::string& frame) {
    std::cout << Json{{direction, parseJson(frame)}}.dump() << '\n';
  }

  bool connected = true;
  bool cut = false;
  int received = 0;
  std::optional<online::ServerRequest> pending;

 private:
  int seat_;
  std::optional<int> cutAfter_;
};

// A legal answer that varies with the request's id, so that both widow answers and several cards occur.
online::ClientMessage answerTo(const online::ServerRequest& request) {
  if (const auto* ask = std::get_if<online::TakeWidowAsk>(&request)) return online::TakeWidowAnswer{ask->id, ask->id % 2 == 0};
  if (const auto* ask = std::get_if<online::DiscardAsk>(&request)) {
    return online::DiscardAnswer{ask->id, CardList{ask->hand[1], ask->hand[4], ask->hand[8]}};
  }
  const auto& ask = std::get<online::PlayAsk>(request);
  return online::PlayAnswer{ask.id, ask.legalCards[static_cast<std::size_t>(ask.id) % ask.legalCards.size()]};
}

int run(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: tamrik-record-match SEED SEAT GOAT_MARKS [CUT_AFTER_FRAMES]\n";
    return 2;
  }
  const std::int64_t seed = std::atoll(argv[1]);
  const int seat = std::atoi(argv[2]);
  const std::optional<int> cutAfter = argc > 4 ? std::optional<int>(std::atoi(argv[4])) : std::nullopt;

  server::MatchSetup setup;
  setup.rules.goatMarks = std::atoi(argv[3]);
  setup.computers = AiDifficulty::easy;
  setup.seed = seed;
  setup.salt = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  setup.names = {"Ann", "Bob", "Cy"};
  setup.human[seat] = true;
  setup.label = "RECORD";

  ManualLoop loop;
  Recorder recorder(seat, cutAfter);
  bool over = false;
  server::TableMatch match(loop, setup, recorder, {}, server::MatchTimes{}, [&](server::MatchEnd) { over = true; });
  std::cout << Json{{"seat", seat}}.dump() << '\n';
  match.start();
  bool returned = false;
  while (!over && loop.now() < std::chrono::hours(24)) {
    if (recorder.cut && !returned) {
      // The server notices the drop; the computer plays for the seat for a while; the client is back.
      returned = true;
      match.seatDropped(seat);
      loop.advance(server::MatchTimes{}.graceAfterDrop);
      recorder.connected = true;
      match.seatReturned(seat);
      continue;
    }
    if (recorder.pending) {
      const online::ClientMessage answer = answerTo(*std::exchange(recorder.pending, std::nullopt));
      recorder.write("out", online::encodeClientMessage(answer));
      if (const std::optional<std::string_view> error = match.answer(seat, answer)) {
        std::cerr << "refused: " << *error << '\n';
        return 1;
      }
      continue;
    }
    loop.advance(std::chrono::milliseconds(100));
  }
  return over ? 0 : 1;
}

}  // namespace
}  // namespace tamrik

int main(int argc, char** argv) { return tamrik::run(argc, argv); }
