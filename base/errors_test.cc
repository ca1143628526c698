/*
 * Checks that whatOf returns the message of standard exceptions, including derived types, and
 * nothing otherwise.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

namespace tamrik {
namespace {

TEST(WhatOf, GivesTheTextOfAStandardExceptionAndNothingForAnythingElse) {
  EXPECT_EQ(whatOf(std::make_exception_ptr(FormatError("drawBand is not an integer"))), "drawBand is not an integer");
  EXPECT_EQ(whatOf(std::make_exception_ptr(StopSignal())), "the game was put down before this was answered");
  // An int can be thrown too, but carries no text.
  EXPECT_EQ(whatOf(std::make_exception_ptr(42)), std::nullopt);
  EXPECT_EQ(whatOf(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tamrik
