// Conversions between the texts of the game's controls and numbers.
// The game keeps its reel values and its money as control texts, so every
// computation reads a text into a number and writes the result back as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevado {

// Reads the number at the start of a text and never fails. Blanks (space, tab,
// CR, LF) are skipped wherever they stand, so "000 000" reads as 0 and "- 50" as
// -50. An optional sign, digits, an optional fraction and an optional exponent
// are read up to the first character that cannot continue the number; a text
// without a number reads as 0.
double LenientRead(std::string_view text);

// Reads a text that is a number and nothing else: optional blanks around it, an
// optional sign, digits with an optional fraction and exponent. An empty or
// non-numeric text (or one with anything after the number) gives no value.
std::optional<double> StrictConvert(std::string_view text);

// Writes a number the way the game shows money and reel values: a whole number
// as plain decimal digits with a leading "-" when negative ("500", "-50", "0").
// Values the game never produces (fractions, infinities) get a readable form
// that LenientRead reads back.
std::string NumberToText(double value);

// The largest whole number not above the value (rounding toward minus infinity).
double IntegerPart(double value);

} // namespace brevado
