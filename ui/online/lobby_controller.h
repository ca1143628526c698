// The multiplayer screen's logic without its widgets: what the screen shows (the entry form, the room
// of the table the player sits at, or the online table), the player's actions, and the reactions to
// the server's messages, errors and the connection's status. The screen (multiplayer_screen.h) draws
// state() whenever `changed` is called and turns taps and keys into the actions; the tests drive the
// controller through a fake connection and a fake table on a ManualLoop.
//
// When the server reveals the match's seed, the deals the player saw are checked against the seed the
// table committed to at the deal; a mismatch is logged and told once as a note on the table.
//
// The controller owns the connection for the screen's whole life: close() (the screen closing, by any
// way) leaves the table and ends the connection. Every asynchronous step checks that the screen is
// still open before it touches anything. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/match_prompts.h"
#include "base/event_loop.h"
#include "base/stop.h"
#include "base/task.h"
#include "core/table_rules.h"
#include "i18n/catalog.h"
#include "online/protocol/seed_check.h"
#include "online/protocol/messages.h"
#include "ui/online/lobby_connection.h"

namespace tamrik::ui {

// The online table as the controller drives it: made at "gameStarted", handed every server message
// after the controller's own handling, and dropped when the player leaves the table or the server
// ends it. The screen's is an OnlineTableView (online_table_view.h); the tests' a fake.
class LobbyTable {
 public:
  struct Setup {
    TableRules rules;
    SeatNames names;  // local seats: 0 is the player
    int mySeat = 0;   // the player's table seat
    std::function<void(const online::ClientMessage&)> send;
    // An action of the end-of-match panel: the screen closes (leaving the table).
    std::function<void()> leave;
  };

  virtual ~LobbyTable() = default;
  virtual void enqueue(online::ServerMessage message) = 0;
  virtual void stopFastForward() = 0;
  virtual void setConnectionStatus(online::ConnStatus status) = 0;
  virtual void renameSeats(const SeatNames& names) = 0;
  virtual void setLanguage(i18n::Language language) = 0;
  virtual void showNote(const std::string& text) = 0;
  // The menu over the match (back on the online table).
  virtual void openMenu() = 0;
};

// What the screen shows.
enum class LobbyView {
  form,        // the entry form with its command buttons
  connecting,  // the entry form with the progress row and Cancel
  room,        // the table's code and seats, before the deal
  table,       // the online table
};

struct LobbyState {
  std::string nameField;
  std::string codeField;
  bool nameEdited = false;  // the player typed in the name field
  int aiSkill = 1;          // strength of computer-played seats: 0 easy .. 3 master
  bool busy = false;        // a command is connecting or waiting for the server's answer
  bool inRoom = false;
  std::string code;         // the table's code from "roomState"
  int mySeat = 0;
  int hostSeat = 0;
  std::vector<online::SeatInfo> seats;  // in the server's order
  bool matchFinished = false;
};

// One row of the room view.
struct SeatRow {
  int number = 1;         // the table seat + 1
  bool computer = false;
  std::string name;       // a computer seat's "Computer N"; the player's own row ends in " (you)"
  bool you = false;
  bool host = false;
  friend bool operator==(const SeatRow&, const SeatRow&) = default;
};
std::vector<SeatRow> seatRows(const LobbyState& state, i18n::Language language);

// The names of local seats 0, 1, 2 for the player at table seat `mySeat`: local seat j is table seat
// (j + mySeat) mod 3; a seat found in `seats` and played by a person has its name, any other is
// "Computer j+1".
SeatNames matchSeatNames(const std::vector<online::SeatInfo>& seats, int mySeat, i18n::Language language);

// `text` without white space at either end.
std::string trimmed(std::string_view text);

struct LobbyServices {
  EventLoop* loop = nullptr;       // the stored name and strength are read on it after opening
  AppSettings* settings = nullptr; // the rules sent, the first strength, and the store
  i18n::Language language = i18n::Language::english;
  std::unique_ptr<LobbyConnection> connection;
  std::function<std::unique_ptr<LobbyTable>(LobbyTable::Setup)> createTable;
  std::function<void()> changed;                         // redraw state()
  std::function<void(const std::string&)> note;          // a transient note at the bottom
  std::function<void(const std::string&)> copyToClipboard;
  std::function<void()> closeScreen;                     // back in the entry form; the end of a match
  bool* onlineMatchInProgress = nullptr;                 // raised while a match is shown; may be null
  std::function<void()> onlineMatchChanged;              // after the flag changed; may be empty
};

class LobbyController {
 public:
  // Listens to the connection, fills the name field with the default name, and posts the reading of
  // the stored name and strength onto the loop. REQUIRES: every pointer in `services` outlives it.
  explicit LobbyController(LobbyServices services);
  LobbyController(const LobbyController&) = delete;
  LobbyController& operator=(const LobbyController&) = delete;
  // close(), then disposes of the connection.
  ~LobbyController();

  const LobbyState& state() const { return state_; }
  LobbyView view() const;
  LobbyTable* table() const { return table_.get(); }
  bool closed() const { return closed_.stop_requested(); }
  i18n::Language language() const { return language_; }

  // The player edits the fields (the screen passes every change the player makes, not its own).
  void editName(std::string text);
  void editCode(std::string text);

  // The player's actions.
  void openTable();
  void quickMatch();
  // The code field trimmed and in upper case; "Enter a table code" and nothing sent when empty.
  void join();
  void chooseStrength(int aiSkill);
  void cancel();
  void deal();  // the host only
  void copyCode();
  void leaveTable();
  // Entry form: closes the screen; room: leaves the table; online table: the menu over the match.
  void back();

  // Another language: the notes from now on, and with a table the computer seats' names on it.
  void setLanguage(i18n::Language language);

  // The screen closes: the table's fast-forward stops, nothing is heard from the connection any more,
  // "leaveRoom" goes out when seated, the online-match flag is lowered and the connection closed.
  // Idempotent.
  void close();

 private:
  Task<void> runCommand(std::function<online::ClientMessage()> build);
  online::ClientMessage createRoom() const;
  online::ClientMessage quickMatchMessage() const;
  std::string nameToSend() const;
  void readStoredValues();
  void onStatus(online::ConnStatus status);
  void onMessage(const online::ServerMessage& message);
  void onError(const online::ErrorMessage& error);
  void startMatch(const online::GameStarted& started);
  void checkSeed(const online::SeedReveal& reveal);
  void reset();
  void setMatchFlag(bool on);
  void send(const online::ClientMessage& message);
  void note(i18n::Text key);
  void changed();
  std::string text(i18n::Text key) const;

  LobbyServices services_;
  i18n::Language language_;
  LobbyState state_;
  std::unique_ptr<LobbyTable> table_;
  // Counts the commands: a cancel or a reset makes a command still connecting stale, so that it sends
  // nothing when its connection attempt ends.
  int commandNumber_ = 0;
  // The deals the player saw, checked against the table's seed commitment when the seed is revealed;
  // a mismatch is told once.
  std::optional<online::SeedCheck> seedCheck_;
  bool seedMismatchTold_ = false;
  StopSource closed_;
};

}  // namespace tamrik::ui
