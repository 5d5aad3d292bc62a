// The slot machine's rules: reel values from random numbers, the money change of
// a spin and the message for the money. No window code: the handlers read the
// numbers from the controls and write the results back.
#pragma once

#include <optional>
#include <span>

namespace brevado {

// The reel value 1..4 for a random number 0 <= r < 1: the integer part of
// r * 4 + 1. Computed in double precision: in single precision the largest r
// would round up to 5.
int ReelValue(float r);

// The money change of a spin with the reel values a, b, c: the amount of the
// first rule that holds (three 4s +1000; three equal values that are neither 4
// nor 1 +500; three 1s -3000; exactly two equal -- in any positions -- +300; three
// different -200), or no value when none holds.
std::optional<double> ScoreChange(double a, double b, double c);

// The message line for the money after a spin (UTF-8).
const char* MoneyMessage(double money);

// Every text MoneyMessage gives, from the lowest money to the highest: the
// texts the message line must have room for.
std::span<const char* const> MoneyMessages();

// What a click on "r e s e t" costs.
inline constexpr double kResetCost = 50;

} // namespace brevado
