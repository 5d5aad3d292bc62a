#include "game/core/rules.h"

#include <iterator>

#include "game/core/convert.h"

namespace brevado {

int ReelValue(float r) { return static_cast<int>(IntegerPart(static_cast<double>(r) * 4 + 1)); }

std::optional<double> ScoreChange(double a, double b, double c) {
    // The rules are tested in this order and the first that holds counts; the
    // later ones are written as complete tests, not as "otherwise" branches.
    if (a == 4 && b == 4 && c == 4) return 1000;
    if (a == b && b == c && a == c && a != 4 && b != 4 && c != 4 && a != 1 && b != 1 && c != 1)
        return 500;
    if (a == 1 && b == 1 && c == 1) return -3000;
    if ((a == c && a != b) || (b == c && a != b) || (a == b && a != c)) return 300;
    if (a != b && b != c && a != c) return -200;
    return std::nullopt;
}

namespace {

// One message per row of money; a row holds the money up to its bound and
// above the previous row's, the last row everything above.
const char* const kMessages[] = {
    "Не всё ещё потеряно!",
    "Вы можете отыграться!",
    "Неплохая игра",
    "Отличная игра!",
    "Похоже, вы талантливый игрок!...",
};
const double kUpTo[] = {-5000, 0, 1000, 5000};
static_assert(std::size(kMessages) == std::size(kUpTo) + 1);

} // namespace

const char* MoneyMessage(double money) {
    for (size_t row = 0; row < std::size(kUpTo); ++row) {
        if (money <= kUpTo[row]) return kMessages[row];
    }
    return kMessages[std::size(kUpTo)];
}

std::span<const char* const> MoneyMessages() { return kMessages; }

} // namespace brevado
