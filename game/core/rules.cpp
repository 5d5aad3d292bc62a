#include "game/core/rules.h"

#include "game/core/convert.h"

namespace brevado {

int ReelValue(float r) {
  return static_cast<int>(IntegerPart(static_cast<double>(r) * 4 + 1));
}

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

const char* MoneyMessage(double money) {
  struct Row {
    double upTo;  // the row holds money <= upTo and above the previous row's bound
    const char* text;
  };
  static const Row kRows[] = {
      {-5000, "Не всё ещё потеряно!"},
      {0, "Вы можете отыграться!"},
      {1000, "Неплохая игра"},
      {5000, "Отличная игра!"},
  };
  for (const Row& row : kRows) {
    if (money <= row.upTo) return row.text;
  }
  return "Похоже, вы талантливый игрок!...";
}

}  // namespace brevado
