#include "game/core/convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace brevado {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Scans the longest number at the start of `s` (which holds no blanks): sign,
// digits, fraction, exponent. Returns the length of the number, 0 if there is
// none. An exponent marker without digits is not part of the number.
size_t ScanNumber(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        size_t j = i + 1;
        size_t fraction = 0;
        while (j < s.size() && IsDigit(s[j])) ++j, ++fraction;
        if (digits + fraction > 0) {
            i = j;
            digits += fraction;
        }
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
        size_t exponent = 0;
        while (j < s.size() && IsDigit(s[j])) ++j, ++exponent;
        if (exponent > 0) i = j;
    }
    return i;
}

// Converts a scanned number. from_chars takes no '+' and is independent of the
// C locale's decimal separator, which matters on Russian systems.
double ParseScanned(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    double value = 0;
    auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small (a negative exponent) gives zero.
        value = s.find('-') != std::string_view::npos ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

} // namespace

double LenientRead(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!IsBlank(c)) compact.push_back(c);
    }
    size_t length = ScanNumber(compact);
    if (length == 0) return 0.0;
    return ParseScanned(std::string_view(compact).substr(0, length));
}

std::optional<double> StrictConvert(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    size_t length = ScanNumber(text);
    if (length == 0 || length != text.size()) return std::nullopt;
    return ParseScanned(text);
}

std::string NumberToText(double value) {
    char buffer[400]; // room for every digit of the largest double
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-1e+309" : "1e+309";
    if (value == std::floor(value)) {
        if (value == 0) return "0"; // also for -0: no "-0"
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
    }
    return buffer;
}

double IntegerPart(double value) { return std::floor(value); }

} // namespace brevado
