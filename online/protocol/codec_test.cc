#include "online/protocol/codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"

namespace tamrik::online {
namespace {

// What reading `frame` gives: "ok", the ProtocolException's message, or "FormatError: " + its text.
template <typename Decode>
std::string outcomeOf(Decode decode, const std::string& frame) {
  try {
    decode(frame);
    return "ok";
  } catch (const ProtocolException& error) {
    return error.message();
  } catch (const FormatError& error) {
    return std::string("FormatError: ") + error.what();
  }
}

std::string clientOutcome(const std::string& frame) { return outcomeOf(decodeClientMessage, frame); }

// A frame of `total` characters: a "joinRoom" whose code is padded with two-byte characters, so that
// the byte count is well above the character count.
std::string joinRoomOfLength(std::size_t total) {
  const std::string head = R"({"v":2,"type":"joinRoom","code":")";
  const std::string tail = R"(","name":"x"})";
  std::string frame = head;
  for (std::size_t i = head.size() + tail.size(); i < total; ++i) frame += "\xC3\xA9";  // é
  return frame + tail;
}

struct FrameCase {
  std::string frame;
  std::string outcome;
};

// The checks of the envelope, which both ends run in the same order.
const std::vector<FrameCase> kEnvelopeCases{
    {joinRoomOfLength(8192), "ok"},
    {joinRoomOfLength(8193), "frame too large"},
    {R"({"v":2,"type":)", "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 15: "
                          "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
                          "literal"},
    {"{\"v\":2,\"type\":\"joinRoom\",\"code\":\"\xC3\",\"name\":\"x\"}",
     "invalid JSON: [json.exception.parse_error.101] parse error at line 1, column 35: syntax error while "
     "parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xC3\"'"},
    {R"([{"v":2,"type":"startGame"}])", "frame is not a JSON object"},
    {R"("startGame")", "frame is not a JSON object"},
    {R"({"v":1,"type":"startGame"})", "unsupported protocol version: 1"},
    {R"({"type":"startGame"})", "unsupported protocol version: null"},
    {R"({"v":2.0,"type":"startGame"})", "unsupported protocol version: 2.0"},
    {R"({"v":"2","type":"startGame"})", "unsupported protocol version: \"2\""},
    {R"({"v":2})", "expected string at \"type\""},
    {R"({"v":2,"type":7})", "expected string at \"type\""},
};

TEST(ClientFrameTest, EnvelopeChecksComeInTheirOrder) {
  for (const FrameCase& test : kEnvelopeCases) {
    EXPECT_EQ(clientOutcome(test.frame), test.outcome) << test.frame;
  }
}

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
  for (const FrameCase& test : cases) {
    EXPECT_EQ(clientOutcome(test.frame), test.outcome) << test.frame;
  }
}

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
  ClientMessage message;
  std::string text;  // empty: not compared
};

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
    EXPECT_EQ(decodeClientMessage(text), test.message) << text;
    EXPECT_EQ(encodeClientMessage(decodeClientMessage(text)), text);
    if (!test.text.empty()) {
      EXPECT_EQ(text, test.text);
    }
  }
}

TEST(ClientFrameTest, RoomMessagesWriteTheirRulesAsTheRulesReaderDoes) {
  const Json frame = Json::parse(encodeClientMessage(CreateRoom{"Ann", 2, unusualRules()}));
  std::vector<std::string> keys;
  for (const auto& [key, value] : frame.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "type", "name", "aiSkill", "rules"}));
  EXPECT_EQ(frame["rules"], unusualRules().toJson());
}

}  // namespace
}  // namespace tamrik::online
