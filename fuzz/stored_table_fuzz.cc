// Feeds arbitrary text to the readers of what the cluster keeps in Redis: a table's record and an
// entry of its decision log. A finding is a crash, a sanitizer report, an exception other than
// FormatError, or an accepted text whose value, written again, does not read back as the same value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/errors.h"
#include "base/log.h"
#include "fuzz/checks.h"
#include "server/cluster/stored_text.h"

namespace {

using namespace tamrik::server;
using tamrik::fuzzing::check;

void checkTable(const std::string& text) {
  StoredTable table;
  try {
    table = cluster::storedTableFromText(text);
  } catch (const tamrik::FormatError&) {
    return;
  }
  check(!table.match || table.match->rounds.empty());
  check(table.hostSeat >= 0 && table.hostSeat < kSeatCount);
  for (const StoredGrant& grant : table.grants) check(grant.seat >= 0 && grant.seat < kSeatCount);
  check(cluster::storedTableFromText(cluster::storedTableText(table)) == table);
}

void checkEntry(const std::string& text) {
  cluster::DecisionEntry entry;
  try {
    entry = cluster::decisionEntryFromText(text);
  } catch (const tamrik::FormatError&) {
    return;
  }
  check(entry.index >= 0 && entry.round >= 0);
  check(cluster::decisionEntryFromText(cluster::decisionEntryText(entry.index, entry.round, entry.decision)) == entry);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tamrik::log::setSink({});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkTable(text);
  checkEntry(text);
  return 0;
}
