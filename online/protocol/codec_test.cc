/*
 * Checks the wire format from both ends with tables of cases. Failure tables feed raw text to a
 * decoder and compare the exact error message, which also fixes the order in which fields are
 * checked. Round-trip tables encode a message, decode it and encode it again, and compare short
 * messages with their literal text, so that an error made alike in writer and reader still shows.
 * Small helpers reduce a decoder to an outcome string and build the frame around an event's or
 * request's keys.
 */
#include "online/protocol/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace tamrik::online {
namespace {

// What reading `frame` gives: "ok", the ProtocolException's message, or "FormatError: " + its text.
template <typename Decode>
std::string outcomeOf(Decode decode, const std::string& frame) {
  // The decoded message is dropped, as these tables only ask whether and how reading fails. The
  // prefix on a FormatError tells refused table rules from an ordinary protocol failure. An
  // exception of another type is not caught and fails the test.
  try {
    decode(frame);
    return "ok";
  } catch (const ProtocolException& error) {
    return error.message();
  } catch (const FormatError& error) {
    return std::string("FormatError: ") + error.what();
  }
}

// Both wrappers have the same plain signature, which lets kEnds hold them as function pointers
// although the decoders return different types.
std::string clientOutcome(const std::string& frame) { return outcomeOf(decodeClientMessage, frame); }
std::string serverOutcome(const std::string& frame) { return outcomeOf(decodeServerMessage, frame); }

// Each end with a message type it knows that has no payload.
struct End {
  // Turns a frame into its outcome string with this end's decoder.
  std::string (*outcome)(const std::string& frame);
  // Must need no payload keys, so that "ok" depends on the envelope alone.
  std::string type;
};
// Neither type is known to the other end, so a table cannot fill in one type for both and has to
// use the TYPE mark.
const End kEnds[] = {{&clientOutcome, "startGame"}, {&serverOutcome, "pong"}};

std::string withType(std::string text, const std::string& type) {
  // Replaces the first TYPE only and leaves text without one unchanged, as in the cases that break
  // before the type is reached. The search is case-sensitive, so the key "type" is not touched.
  const auto at = text.find("TYPE");
  return at == std::string::npos ? text : text.replace(at, 4, type);
}

// Shared by the failure tables. `outcome` is compared whole, so the message has to match to the
// last character.
struct FrameCase {
  std::string frame;
  std::string outcome;
};

// The columns in the parser messages can be counted by hand. {"v":2,"type": has 14 characters, so
// the input ends at column 15. After {"pad":" the byte C3 is the 9th, and the quote at column 10
// is where its continuation byte was due. In {"v":2} {} the second object opens at column 9. Where
// TYPE occurs in a case with a column, it stands after the error, so the number is the same for
// both ends. The texts are the JSON library's own, and a change in its wording shows up here.
TEST(FrameTest, BothEndsCheckTheEnvelopeInOrder) {
  // TYPE stands for the end's payload-free type.
  const std::vector<FrameCase> cases{
      {R"({"v":2,"type":"TYPE"})", "ok"},
      {R"({"type":"TYPE","ignored":[1,{"x":null}],"v":2})", "ok"},
      {R"({"v":2,"type":)", "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 15: "
                            "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
                            "literal"},
      {"{\"pad\":\"\xC3\",\"v\":2,\"type\":\"TYPE\"}",
       "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 10: syntax error while "
       "parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xC3\"'"},
      {R"({"v":2} {})", "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 9: syntax "
                        "error while parsing value - unexpected '{'; expected end of input"},
      {R"([{"v":2,"type":"TYPE"}])", "frame is not a JSON object"},
      {R"("TYPE")", "frame is not a JSON object"},
      {R"({"v":1,"type":"TYPE"})", "unsupported protocol version: 1"},
      {R"({"type":"TYPE"})", "unsupported protocol version: null"},
      {R"({"v":null,"type":"TYPE"})", "unsupported protocol version: null"},
      {R"({"v":2.0,"type":"TYPE"})", "unsupported protocol version: 2.0"},
      {R"({"v":"2","type":"TYPE"})", "unsupported protocol version: \"2\""},
      {R"({"v":2})", "expected string at \"type\""},
      {R"({"v":2,"type":7})", "expected string at \"type\""},
  };
  // Running one table against both decoders is what proves that they share the envelope checks.
  for (const End& end : kEnds) {
    for (const FrameCase& test : cases) {
      const std::string frame = withType(test.frame, end.type);
      EXPECT_EQ(end.outcome(frame), test.outcome) << frame;
    }
  }
}

// A frame of `characters` characters of `type`, padded with two-byte characters so that its byte
// count is far above its character count.
std::string paddedFrame(const std::string& type, std::size_t characters) {
  // The head and tail are plain ASCII, so their byte sizes are also their character counts. For
  // "pong" they make 28 + 2 = 30.
  const std::string head = R"({"v":2,"type":")" + type + R"(","pad":")";
  const std::string tail = R"("})";
  std::string frame = head;
  // Adds one two-byte character per missing character. For "pong" and 8192 that is 8162 of them,
  // or 30 + 16324 = 16354 bytes. If `characters` is below the size of head and tail, nothing is
  // added and the frame comes out longer than asked.
  for (std::size_t i = head.size() + tail.size(); i < characters; ++i) frame += "\xC3\xA9";  // é
  return frame + tail;
}

TEST(FrameTest, TheSizeLimitCountsCharactersNotBytes) {
  for (const End& end : kEnds) {
    // The limit is inclusive: 8192 characters pass and 8193 do not. The number is written out here
    // instead of taken from the codec's constant, so changing that constant makes this test fail.
    const std::string atLimit = paddedFrame(end.type, 8192);
    // Makes sure the frame is far over the limit in bytes. Without that, a decoder counting bytes
    // could pass the next check as well, so the test stops here if it does not hold.
    ASSERT_GT(atLimit.size(), 12000u);
    EXPECT_EQ(end.outcome(atLimit), "ok") << end.type;
    EXPECT_EQ(end.outcome(paddedFrame(end.type, 8193)), "frame too large") << end.type;
  }
}

// Numbers are tried on both sides of their limits: -2147483648 is accepted as an int, while
// 2147483648 and 1.0 are not. In a card list, 18446744073709551615 still fits an unsigned 64-bit
// integer and so fails by range, but 99999999999999999999 does not, is parsed as a floating-point
// number and fails as "expected an int". Card lists stop at the first bad entry: [0,"x"] reports
// the 0. The last case has a bad card and no id, and the id is reported because it is read first.
TEST(ClientFrameTest, EachFieldFailsWithItsMessage) {
  const std::vector<FrameCase> cases{
      {R"({"v":2,"type":"pong"})", "unknown client message type: pong"},
      {R"({"v":2,"type":"createRoom","name":1,"aiSkill":1,"rules":{}})", "expected string at \"name\""},
      {R"({"v":2,"type":"createRoom","name":"A","aiSkill":1.0,"rules":{}})", "expected int at \"aiSkill\""},
      {R"({"v":2,"type":"createRoom","name":"A","aiSkill":2147483648,"rules":{}})", "expected int at \"aiSkill\""},
      {R"({"v":2,"type":"createRoom","name":"A","aiSkill":-2147483649,"rules":{}})",
       "expected int at \"aiSkill\""},
      {R"({"v":2,"type":"createRoom","name":"A","aiSkill":18446744073709551615,"rules":{}})",
       "expected int at \"aiSkill\""},
      {R"({"v":2,"type":"createRoom","name":"A","aiSkill":-2147483648,"rules":{}})", "ok"},
      {R"({"v":2,"type":"quickMatch","name":"A","aiSkill":9})", "expected an object"},
      {R"({"v":2,"type":"quickMatch","name":"A","aiSkill":9,"rules":[]})", "expected an object"},
      {R"({"v":2,"type":"quickMatch","name":"A","aiSkill":9,"rules":{"widowSize":4}})",
       "FormatError: hands and widow do not add up to 24 cards"},
      {R"({"v":2,"type":"joinRoom","code":"ABCD"})", "expected string at \"name\""},
      {R"({"v":2,"type":"joinRoom","name":"A"})", "expected string at \"code\""},
      {R"({"v":2,"type":"rejoin","code":"ABCD","token":null})", "expected string at \"token\""},
      {R"({"v":2,"type":"takeWidowAnswer","id":"1","take":true})", "expected int at \"id\""},
      {R"({"v":2,"type":"takeWidowAnswer","id":1,"take":1})", "expected bool at \"take\""},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":3})", "expected list at \"cards\""},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":[3,"4"]})", "expected an int"},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":[3,4.0]})", "expected an int"},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":[3,25]})", "card number out of range: 25"},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":[0,"x"]})", "card number out of range: 0"},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":[99999999999999999999]})", "expected an int"},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":[18446744073709551615]})",
       "card number out of range: 18446744073709551615"},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,1]})",
       "too many cards at \"cards\""},
      {R"({"v":2,"type":"discardAnswer","id":1,"cards":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24]})",
       "ok"},
      {R"({"v":2,"type":"playAnswer","id":1})", "expected int at \"card\""},
      {R"({"v":2,"type":"playAnswer","id":1,"card":"24"})", "expected int at \"card\""},
      {R"({"v":2,"type":"playAnswer","id":1,"card":0})", "card number out of range: 0"},
      {R"({"v":2,"type":"playAnswer","id":1,"card":-3})", "card number out of range: -3"},
      {R"({"v":2,"type":"playAnswer","card":25})", "expected int at \"id\""},
  };
  // This goes through the client decoder only; the envelope itself is covered by the FrameTest
  // cases.
  for (const FrameCase& test : cases) {
    EXPECT_EQ(clientOutcome(test.frame), test.outcome) << test.frame;
  }
}

// Rules that differ from plain defaults, so that a codec dropping the rules and leaving default
// ones would be noticed. They must still pass the checks of the rules reader, because the
// round-trip test decodes them. Fields not set here keep the defaults of TableRules.
TableRules unusualRules() {
  TableRules rules;
  rules.drawBand = -5;
  rules.goatMarks = 1000;
  rules.mustBeat = true;
  rules.mustTrumpWhenVoid = false;
  return rules;
}

// Every client message, with the text it is written as where that text is short enough to read.
struct ClientCase {
  // Built in memory, not parsed, so it is independent of the decoder under test.
  ClientMessage message;
  std::string text;  // empty: not compared
};

// The values sit at the edges: a negative id, the largest int, an empty card list, and a name with
// quotes, a backslash and a two-byte letter that the writer has to escape or pass through.
TEST(ClientFrameTest, EveryMessageSurvivesItsFrameAndCanonicalTextSurvivesDecoding) {
  const std::vector<ClientCase> cases{
      {CreateRoom{"Ann", 3, unusualRules()}, ""},
      {QuickMatch{"B\xC3\xA9la \"the\" \\ host", 0, kDefaultRules}, ""},
      {JoinRoom{"K7QX", "Jo"}, R"({"v":2,"type":"joinRoom","code":"K7QX","name":"Jo"})"},
      {Rejoin{"K7QX", "0f3a"}, R"({"v":2,"type":"rejoin","code":"K7QX","token":"0f3a"})"},
      {StartGame{}, R"({"v":2,"type":"startGame"})"},
      {LeaveRoom{}, R"({"v":2,"type":"leaveRoom"})"},
      {TakeWidowAnswer{-7, true}, R"({"v":2,"type":"takeWidowAnswer","id":-7,"take":true})"},
      {DiscardAnswer{12, {kSixOfClubs, kSixOfDiamonds, kAceOfHearts}},
       R"({"v":2,"type":"discardAnswer","id":12,"cards":[24,1,8]})"},
      {DiscardAnswer{0, {}}, R"({"v":2,"type":"discardAnswer","id":0,"cards":[]})"},
      {PlayAnswer{2147483647, kSixOfClubs}, R"({"v":2,"type":"playAnswer","id":2147483647,"card":24})"},
  };
  for (const ClientCase& test : cases) {
    const std::string text = encodeClientMessage(test.message);
    // Catches a field that is lost or changed on the way, since the messages are compared as a
    // whole.
    EXPECT_EQ(decodeClientMessage(text), test.message) << text;
    // Catches text that changes when it is read and written again, such as keys coming back in
    // another order, which comparing messages would not show.
    EXPECT_EQ(encodeClientMessage(decodeClientMessage(text)), text);
    // The literal text is the only check that sees a mistake made alike in writer and reader, for
    // example the same misspelled key. Cases without text lack that check.
    if (!test.text.empty()) {
      EXPECT_EQ(text, test.text);
    }
  }
}

TEST(ClientFrameTest, RoomMessagesWriteTheirRulesAsTheRulesReaderDoes) {
  // Parsed with the plain JSON parser instead of the decoder, so that the keys can be seen as they
  // were written.
  const Json frame = Json::parse(encodeClientMessage(CreateRoom{"Ann", 2, unusualRules()}));
  std::vector<std::string> keys;
  // Relies on Json keeping keys in the order of the text; with a sorting container the comparison
  // below would say nothing about wire order.
  for (const auto& [key, value] : frame.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "type", "name", "aiSkill", "rules"}));
  // The rules must be nested whole under "rules", exactly as TableRules writes them, with nothing
  // added or left out by the codec.
  EXPECT_EQ(frame["rules"], unusualRules().toJson());
}

// A server frame around one event object's keys, or one request object's.
std::string eventFrame(const std::string& keys) { return R"({"v":2,"type":"event","event":{)" + keys + "}}"; }
// `keys` is the inside of the request object without its braces. The closing "}}" ends the request
// and then the frame, so a case can leave out or spoil one key without repeating the envelope.
std::string requestFrame(const std::string& keys) {
  return R"({"v":2,"type":"request","request":{)" + keys + "}}";
}
// A complete, valid round record for the "roundScored" and "resyncStart" cases. Being a
// std::string, it also lets the cases join it to literals with +, which two literals alone would
// not allow.
const std::string kRecord =
    R"({"soloistSeat":1,"widowTaken":true,"soloistPoints":70,"pairPoints":50,"marksBefore":[0,0,0],)"
    R"("marksAfter":[0,2,0]})";

// Several cases have more than one thing wrong and so pin down the order of checks. In
// "seats":[{"seat":7},1] the answer is "expected an object", so the entries are checked for being
// objects before seat 7 is looked at. With hostSeat -1 and yourSeat 5 the -1 is reported. Seat
// lists differ from card lists: [3,"x"] fails as "expected an int" and not on the 3, so the types
// are checked before the ranges. For the seed, 9223372036854775807 passes, while one more, or 1e3,
// does not.
TEST(ServerFrameTest, EachFieldFailsWithItsMessage) {
  const std::vector<FrameCase> cases{
      {R"({"v":2,"type":"startGame"})", "unknown server message type: startGame"},
      {R"({"v":2,"type":"resyncEnd"})", "ok"},
      // roomState and its seat entries
      {R"({"v":2,"type":"roomState","code":"K7QX","seats":[],"hostSeat":0,"yourSeat":2,"started":false})", "ok"},
      {R"({"v":2,"type":"roomState","code":"K7QX","seats":[],"hostSeat":0,"yourSeat":2})",
       "expected bool at \"started\""},
      {R"({"v":2,"type":"roomState","code":"K7QX","seats":{},"hostSeat":0,"yourSeat":2,"started":false})",
       "expected list at \"seats\""},
      {R"({"v":2,"type":"roomState","code":"K7QX","seats":[{"seat":7},1],"hostSeat":0})", "expected an object"},
      {R"({"v":2,"type":"roomState","code":"K7QX","seats":[{"seat":3}],"hostSeat":0})",
       "seat number out of range: 3"},
      {R"({"v":2,"type":"roomState","code":"K7QX","seats":[{"seat":0,"name":"A","isAi":true}]})",
       "expected bool at \"connected\""},
      {R"({"v":2,"type":"roomState","code":"K7QX","seats":[],"hostSeat":-1,"yourSeat":5})",
       "seat number out of range: -1"},
      {R"({"v":2,"type":"roomState","code":"K7QX","seats":[],"hostSeat":0,"yourSeat":"0"})",
       "expected int at \"yourSeat\""},
      {R"({"v":2,"type":"roomState","seats":[]})", "expected string at \"code\""},
      // sessionToken, gameStarted
      {R"({"v":2,"type":"sessionToken","token":"ab","seat":3})", "seat number out of range: 3"},
      {R"({"v":2,"type":"sessionToken","seat":0})", "expected string at \"token\""},
      {R"({"v":2,"type":"gameStarted","rules":{},"seedCommitment":"00ff"})", "ok"},
      {R"({"v":2,"type":"gameStarted","seedCommitment":"00ff"})", "expected an object"},
      {R"({"v":2,"type":"gameStarted","rules":{"cardsPerHand":8,"widowSize":0}})",
       "FormatError: this game deals 7 cards to each hand and 3 to the widow"},
      {R"({"v":2,"type":"gameStarted","rules":{},"seedCommitment":1})", "expected string at \"seedCommitment\""},
      // the event object
      {R"({"v":2,"type":"event","event":[]})", "expected an object"},
      {eventFrame(R"("seat":0)"), "expected string at \"kind\""},
      {eventFrame(R"("kind":"bid")"), "unknown event kind: bid"},
      {eventFrame(R"("kind":"play")"), "unknown event kind: play"},
      {eventFrame(R"("kind":"deal","hand":[1,2],"round":1.5)"), "expected int at \"round\""},
      {eventFrame(R"("kind":"deal","round":1)"), "expected list at \"hand\""},
      {eventFrame(R"("kind":"widowOwner","seat":1)"), "ok"},
      {eventFrame(R"("kind":"widowOwner","seat":1,"widow":{})"), "expected card list? at \"widow\""},
      {eventFrame(R"("kind":"widowOwner","seat":1,"widow":[3,30])"), "card number out of range: 30"},
      {eventFrame(R"("kind":"widowDecision","seat":1,"taken":"no","points":3)"), "expected bool at \"taken\""},
      {eventFrame(R"("kind":"discard","seat":0,"points":5)"), "ok"},
      {eventFrame(R"("kind":"discard","seat":0,"cards":5,"points":5)"), "expected card list? at \"cards\""},
      {eventFrame(R"("kind":"discard","seat":0,"cards":[1,"2"],"points":5)"), "expected an int"},
      {eventFrame(R"("kind":"discard","seat":0,"cards":null)"), "expected int at \"points\""},
      {eventFrame(R"("kind":"roles","soloistSeat":0,"defenderSeats":[1,"2"])"), "expected an int"},
      {eventFrame(R"("kind":"roles","soloistSeat":0,"defenderSeats":[1,3])"), "seat number out of range: 3"},
      {eventFrame(R"("kind":"roles","soloistSeat":0,"defenderSeats":[3,"x"])"), "expected an int"},
      {eventFrame(R"("kind":"trickStart","leader":2)"), "expected int at \"trickIndex\""},
      {eventFrame(R"("kind":"cardPlayed","seat":0,"card":0)"), "card number out of range: 0"},
      {eventFrame(R"("kind":"cardPlayed","seat":0,"card":25)"), "card number out of range: 25"},
      {eventFrame(R"("kind":"cardPlayed","seat":0,"card":"5")"), "expected int at \"card\""},
      {eventFrame(R"("kind":"cardPlayed","seat":0,"card":5.0)"), "expected int at \"card\""},
      {eventFrame(R"("kind":"cardPlayed","seat":2147483648,"card":5)"), "expected int at \"seat\""},
      {eventFrame(R"("kind":"trickWon","seat":1,"points":false)"), "expected int at \"points\""},
      {eventFrame(R"("kind":"roundFinished","soloistSeat":1,"widowTaken":true,"pointsPerSeat":[1,2])"),
       "expected 3 entries at \"pointsPerSeat\""},
      {eventFrame(R"("kind":"roundFinished","soloistSeat":1,"widowTaken":true,"pointsPerSeat":[1,2,3,4])"),
       "expected 3 entries at \"pointsPerSeat\""},
      {eventFrame(R"("kind":"roundFinished","soloistSeat":1,"widowTaken":true,"pointsPerSeat":[1,2,null])"),
       "expected an int"},
      {eventFrame(R"("kind":"roundScored","record":[])"), "expected an object"},
      {eventFrame(R"("kind":"roundScored","record":)" + kRecord), "ok"},
      {eventFrame(R"("kind":"roundScored","record":{"soloistSeat":1,"widowTaken":true,"soloistPoints":70,)"
                  R"("pairPoints":50,"marksBefore":[0,0,0]})"),
       "expected list at \"marksAfter\""},
      {eventFrame(R"("kind":"matchFinished","marks":[12,0,3])"), "ok"},
      {eventFrame(R"("kind":"matchFinished","goat":"1","marks":[12,0,3])"), "expected int? at \"goat\""},
      {eventFrame(R"("kind":"matchFinished","goat":1.0,"marks":[12,0,3])"), "expected int? at \"goat\""},
      {eventFrame(R"("kind":"matchFinished","goat":4,"marks":[12,0,3])"), "seat number out of range: 4"},
      {eventFrame(R"("kind":"matchFinished","goat":null,"marks":[12,0])"), "expected 3 entries at \"marks\""},
      {eventFrame(R"("kind":"turn","seat":1,"thinking":null)"), "expected bool at \"thinking\""},
      // the request object
      {R"({"v":2,"type":"request","request":"play"})", "expected an object"},
      {requestFrame(R"("kind":"deal","id":1,"seat":0)"), "unknown request kind: deal"},
      {requestFrame(R"("kind":"takeWidow","seat":0)"), "expected int at \"id\""},
      {requestFrame(R"("kind":"takeWidow","id":1,"seat":-1)"), "seat number out of range: -1"},
      {requestFrame(R"("kind":"takeWidow","id":1,"seat":0,"hand":[1],"widow":[2],"marks":[0,0])"),
       "expected 3 entries at \"marks\""},
      {requestFrame(R"("kind":"discard","id":1,"seat":0,"hand":[1],"widow":[2])"),
       "expected list at \"dealtHand\""},
      {requestFrame(R"("kind":"play","id":1,"seat":0,"hand":[1],"legalCards":[1],"trickLeader":0,)"
                    R"("trickPlays":[[0,1]])"),
       "expected an object"},
      {requestFrame(R"("kind":"play","id":1,"seat":0,"hand":[1],"legalCards":[1],"trickLeader":0,)"
                    R"("trickPlays":[{"seat":1,"card":99}])"),
       "card number out of range: 99"},
      {requestFrame(R"("kind":"play","id":1,"seat":0,"hand":[1],"legalCards":[1],"trickLeader":0,)"
                    R"("trickPlays":[],"completedTricks":[{"leader":0,"plays":[{"seat":5,"card":1}]}])"),
       "seat number out of range: 5"},
      {requestFrame(R"("kind":"play","id":1,"seat":0,"hand":[1],"legalCards":[1],"trickLeader":0,)"
                    R"("trickPlays":[],"completedTricks":[{"leader":0}])"),
       "expected list at \"plays\""},
      {requestFrame(R"("kind":"play","id":1,"seat":0,"hand":[1],"legalCards":[1],"trickLeader":0,)"
                    R"("trickPlays":[],"completedTricks":[],"soloistSeat":1,"trickPoints":[0,0,0])"),
       "ok"},
      {requestFrame(R"("kind":"play","id":1,"seat":0,"hand":[1],"legalCards":[1],"trickLeader":0,)"
                    R"("trickPlays":[],"completedTricks":[],"soloistSeat":1)"),
       "expected list at \"trickPoints\""},
      // resyncStart, seedReveal, error
      {R"({"v":2,"type":"resyncStart","marks":[0,0,0],"history":[)" + kRecord + "]}", "ok"},
      {R"({"v":2,"type":"resyncStart","marks":[0,0,0],"history":[)" + kRecord + ",[]]}", "expected an object"},
      {R"({"v":2,"type":"resyncStart","marks":[0,0,0],"history":[{"soloistSeat":1,"widowTaken":1}]})",
       "expected bool at \"widowTaken\""},
      {R"({"v":2,"type":"resyncStart","marks":[0,0],"history":[]})", "expected 3 entries at \"marks\""},
      {R"({"v":2,"type":"seedReveal","seed":-9223372036854775808,"salt":7})", "ok"},
      {R"({"v":2,"type":"seedReveal","seed":9223372036854775807})", "ok"},
      {R"({"v":2,"type":"seedReveal","seed":9223372036854775808,"salt":"ab"})", "expected int at \"seed\""},
      {R"({"v":2,"type":"seedReveal","seed":1e3,"salt":"ab"})", "expected int at \"seed\""},
      {R"({"v":2,"type":"seedReveal","salt":"ab"})", "expected int at \"seed\""},
      {R"({"v":2,"type":"error","code":"room_full"})", "expected string at \"message\""},
      {R"({"v":2,"type":"error","message":"full"})", "expected string at \"code\""},
  };
  // The frame is printed on failure, as the outcome alone would not tell which of the many similar
  // cases went wrong.
  for (const FrameCase& test : cases) {
    EXPECT_EQ(serverOutcome(test.frame), test.outcome) << test.frame;
  }
}

// The failure table shows that such frames are accepted; this one shows what they are read as. A
// missing key and an explicit null must both give none, and a salt that is missing or is a list
// gives the empty string.
TEST(ServerFrameTest, OptionalKeysReadAsNone) {
  const std::vector<std::pair<std::string, ServerMessage>> cases{
      {eventFrame(R"("kind":"widowOwner","seat":1)"), EventMessage{WidowOwnerEvent{1, std::nullopt}}},
      {eventFrame(R"("kind":"discard","seat":2,"cards":null,"points":4)"),
       EventMessage{DiscardEvent{2, std::nullopt, 4}}},
      {eventFrame(R"("kind":"matchFinished","marks":[12,0,3])"),
       EventMessage{MatchFinishedEvent{std::nullopt, {12, 0, 3}}}},
      {R"({"v":2,"type":"seedReveal","seed":5,"salt":[1]})", SeedReveal{5, ""}},
      {R"({"v":2,"type":"seedReveal","seed":5})", SeedReveal{5, ""}},
  };
  for (const auto& [frame, message] : cases) {
    // Compares the whole message, so none is told apart from an empty card list or a goat at seat
    // 0.
    EXPECT_EQ(decodeServerMessage(frame), message) << frame;
  }
}

// The values follow the member order of RoundRecord: soloist seat 2, widow taken, 35 points
// against 85, then the marks before and after. The two scores differ and so do the two mark lists,
// so a swap of either pair would be seen.
RoundRecord sampleRecord() { return {2, true, 35, 85, {0, 4, 0}, {2, 4, 0}}; }

// A request in the middle of a round with each list filled, to exercise the nested plays and
// tricks. It is consistent in itself: seat 1 led and has played, and seat 2 is asked next.
PlayAsk samplePlayAsk() {
  PlayAsk ask;
  ask.id = 41;
  ask.seat = 2;
  ask.hand = {kSixOfClubs, kAceOfHearts};
  // Shorter than the hand, so exchanging the two lists in the codec would change the text.
  ask.legalCards = {kSixOfClubs};
  ask.trickLeader = 1;
  ask.trickPlays = {{1, kQueenOfClubs}};
  // The second trick is led by seat 2 and lists its plays as 2, 0, 1. This shows that plays stay
  // in the order they were made and are not sorted by seat.
  ask.completedTricks = {{0, {{0, kAceOfSpades}, {1, kSixOfSpades}, {2, kTenOfSpades}}},
                         {2, {{2, kKingOfHearts}, {0, kSixOfHearts}, {1, kJackOfClubs}}}};
  ask.soloistSeat = 0;
  ask.trickPoints = {21, 13, 0};
  return ask;
}

// Every server message, event kind and request kind, with the exact text of the short ones.
struct ServerCase {
  // Compared by value after decoding, so the message types need a working equality for their
  // nested parts too.
  ServerMessage message;
  std::string text;  // empty: not compared
};

TEST(ServerFrameTest, EveryMessageSurvivesItsFrameAndCanonicalTextSurvivesDecoding) {
  // Two fields are changed so that the "gameStarted" case would fail if the rules were dropped and
  // read back as defaults.
  TableRules rules;
  rules.sweepPoints = 1000;
  rules.mustBeat = true;
  const std::vector<ServerCase> cases{
      {RoomState{"K7QX", {{0, "Ann", false, true}, {2, "Bot \xE2\x99\xA3", true, false}}, 0, 2, true},
       R"({"v":2,"type":"roomState","code":"K7QX","seats":[{"seat":0,"name":"Ann","isAi":false,"connected":true},)"
       R"({"seat":2,"name":"Bot )" "\xE2\x99\xA3" R"(","isAi":true,"connected":false}],"hostSeat":0,"yourSeat":2,)"
       R"("started":true})"},
      {RoomState{"", {}, 1, 1, false}, ""},
      {SessionToken{"9f0e", 1}, R"({"v":2,"type":"sessionToken","token":"9f0e","seat":1})"},
      {GameStarted{rules, "c0ffee"}, ""},
      {EventMessage{DealEvent{{kSixOfDiamonds, kSixOfClubs}, 3}},
       R"({"v":2,"type":"event","event":{"kind":"deal","hand":[1,24],"round":3}})"},
      {EventMessage{WidowOwnerEvent{1, std::nullopt}},
       R"({"v":2,"type":"event","event":{"kind":"widowOwner","seat":1,"widow":null}})"},
      {EventMessage{WidowOwnerEvent{1, CardList{kTenOfClubs, kJackOfHearts, kKingOfDiamonds}}},
       R"({"v":2,"type":"event","event":{"kind":"widowOwner","seat":1,"widow":[14,17,2]}})"},
      {EventMessage{WidowDecisionEvent{0, true, 17}},
       R"({"v":2,"type":"event","event":{"kind":"widowDecision","seat":0,"taken":true,"points":17}})"},
      {EventMessage{DiscardEvent{2, std::nullopt, 10}},
       R"({"v":2,"type":"event","event":{"kind":"discard","seat":2,"cards":null,"points":10}})"},
      {EventMessage{DiscardEvent{2, CardList{}, 0}}, ""},
      {EventMessage{DiscardEvent{2, CardList{kAceOfDiamonds, kSixOfHearts, kTenOfHearts}, 21}}, ""},
      {EventMessage{RolesEvent{1, {2, 0}}},
       R"({"v":2,"type":"event","event":{"kind":"roles","soloistSeat":1,"defenderSeats":[2,0]}})"},
      {EventMessage{TrickStartEvent{2, 6}},
       R"({"v":2,"type":"event","event":{"kind":"trickStart","leader":2,"trickIndex":6}})"},
      {EventMessage{CardPlayedEvent{1, kSixOfClubs}},
       R"({"v":2,"type":"event","event":{"kind":"cardPlayed","seat":1,"card":24}})"},
      {EventMessage{TrickWonEvent{0, 25}},
       R"({"v":2,"type":"event","event":{"kind":"trickWon","seat":0,"points":25}})"},
      {EventMessage{RoundFinishedEvent{2, false, {40, 0, 80}}},
       R"({"v":2,"type":"event","event":{"kind":"roundFinished","soloistSeat":2,"widowTaken":false,)"
       R"("pointsPerSeat":[40,0,80]}})"},
      {EventMessage{RoundScoredEvent{sampleRecord()}},
       R"({"v":2,"type":"event","event":{"kind":"roundScored","record":{"soloistSeat":2,"widowTaken":true,)"
       R"("soloistPoints":35,"pairPoints":85,"marksBefore":[0,4,0],"marksAfter":[2,4,0]}}})"},
      {EventMessage{MatchFinishedEvent{std::nullopt, {3, 12, 0}}},
       R"({"v":2,"type":"event","event":{"kind":"matchFinished","goat":null,"marks":[3,12,0]}})"},
      {EventMessage{MatchFinishedEvent{1, {3, 12, -4}}}, ""},
      {EventMessage{TurnEvent{2, true}}, R"({"v":2,"type":"event","event":{"kind":"turn","seat":2,"thinking":true}})"},
      {RequestMessage{TakeWidowAsk{7, 1, {kSixOfClubs}, {kAceOfClubs, kSixOfSpades, kTenOfDiamonds}, {0, 2, 4}}},
       R"({"v":2,"type":"request","request":{"kind":"takeWidow","id":7,"seat":1,"hand":[24],"widow":[15,9,3],)"
       R"("marks":[0,2,4]}})"},
      {RequestMessage{DiscardAsk{8, 0, {kSixOfClubs, kAceOfClubs}, {kSixOfClubs}, {kAceOfClubs}}},
       R"({"v":2,"type":"request","request":{"kind":"discard","id":8,"seat":0,"hand":[24,15],"dealtHand":[24],)"
       R"("widow":[15]}})"},
      {RequestMessage{samplePlayAsk()},
       R"({"v":2,"type":"request","request":{"kind":"play","id":41,"seat":2,"hand":[24,8],"legalCards":[24],)"
       R"("trickLeader":1,"trickPlays":[{"seat":1,"card":23}],"completedTricks":[{"leader":0,"plays":)"
       R"([{"seat":0,"card":12},{"seat":1,"card":9},{"seat":2,"card":11}]},{"leader":2,"plays":[{"seat":2,)"
       R"("card":6},{"seat":0,"card":5},{"seat":1,"card":19}]}],"soloistSeat":0,"trickPoints":[21,13,0]}})"},
      {RequestMessage{PlayAsk{}}, ""},
      {ResyncStart{{2, 4, 0}, {sampleRecord(), RoundRecord{}}}, ""},
      {ResyncStart{{0, 0, 0}, {}}, R"({"v":2,"type":"resyncStart","marks":[0,0,0],"history":[]})"},
      {ResyncEnd{}, R"({"v":2,"type":"resyncEnd"})"},
      {SeedReveal{-9223372036854775807 - 1, "00aa"}, R"({"v":2,"type":"seedReveal","seed":-9223372036854775808,)"
                                                     R"("salt":"00aa"})"},
      {SeedReveal{9223372036854775807, ""}, R"({"v":2,"type":"seedReveal","seed":9223372036854775807,"salt":""})"},
      {ErrorMessage{"room_full", "The table is full.\n"},
       R"({"v":2,"type":"error","code":"room_full","message":"The table is full.\n"})"},
      {Pong{}, R"({"v":2,"type":"pong"})"},
  };
  // Runs the same three checks as the client table, here through the server's encoder and the
  // client's reading of it.
  for (const ServerCase& test : cases) {
    const std::string text = encodeServerMessage(test.message);
    EXPECT_EQ(decodeServerMessage(text), test.message) << text;
    // Decodes the text afresh instead of reusing the message, so the second encoding depends on
    // nothing but what was on the wire.
    EXPECT_EQ(encodeServerMessage(decodeServerMessage(text)), text);
    // An empty text marks a case that is left to the round trip alone, not one expected to encode
    // to nothing.
    if (!test.text.empty()) {
      EXPECT_EQ(text, test.text);
    }
  }
}

// The round-trip table has no literal text for "gameStarted", so its key names and their order are
// pinned here.
TEST(ServerFrameTest, GameStartedCarriesTheRulesAsTheRulesReaderWritesThem) {
  TableRules rules;
  rules.goatMarks = 21;
  const Json frame = Json::parse(encodeServerMessage(GameStarted{rules, "ab"}));
  // Parsing and dumping again keeps the key order, so comparing the text checks order as well as
  // values: the rules first, then the commitment. The rules part is taken from toJson, which keeps
  // this test valid when a rule is added to TableRules.
  EXPECT_EQ(frame.dump(), R"({"v":2,"type":"gameStarted","rules":)" + rules.toJson().dump() +
                              R"(,"seedCommitment":"ab"})");
}

}  // namespace
}  // namespace tamrik::online
