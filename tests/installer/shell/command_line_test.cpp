// The command-line tail that the start-up hands to WinMain.
#include <gtest/gtest.h>

#include "installer/shell/command_line.h"

namespace {

// Runs whole command lines through CommandLineTail: a quoted name ends at its closing quote, an
// unquoted one at the first space, and the spaces after it are dropped. A line with an unclosed
// quote comes back whole.
TEST(CommandLineTail, SkipsTheProgramName) {
    const struct {
        const char* line;
        const char* tail;
    } cases[] = {
        {"Tolvane.exe", ""},
        {"Tolvane.exe /s  x", "/s  x"},
        {"Tolvane.exe    a", "a"},
        {"\"C:\\My Setup\\Tolvane.exe\" -x", "-x"},
        {"\"C:\\My Setup\\Tolvane.exe\"", ""},
        {"\"C:\\My Setup\\Tolvane.exe\"arg", "arg"},
        {"\"unclosed quote", "\"unclosed quote"},
        {"Tolvane.exe\targ", ""}, // only spaces separate
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(CommandLineTail(c.line), c.tail) << c.line;
}

} // namespace
