// A load client's answers to the server's decision requests: a legal move drawn at random.
#pragma once

#include <optional>
#include <random>

#include "online/protocol/messages.h"

namespace tamrik::loadtest {

// The answer to `request` under its id: take the widow or not at random; put back as many distinct
// cards of the hand as the widow holds, chosen at random; play one of the legal cards at random.
// Absent when the request leaves no legal answer (no legal cards, a hand with fewer distinct cards
// than the widow): a fault of the server that the caller reports.
std::optional<online::ClientMessage> chooseAnswer(const online::ServerRequest& request, std::mt19937_64& random);

}  // namespace tamrik::loadtest
