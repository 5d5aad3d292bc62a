// The page captions: the product name in a caption format, cut to fit.
#include <gtest/gtest.h>

#include <string>

#include "installer/shell/caption.h"

namespace {

// Runs FormatCaption over a table of names and compares each caption with one built by Repeat, so
// the lengths around the limit can be read from the counts.
std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

TEST(Caption, FormatsAndCutsTheName) {
    // The name gets what the step text leaves: 127 - 18 = 109 units. A surrogate pair counts as
    // two, so 108 letters and an emoji make 110 and the whole pair goes, while 107 and an emoji
    // fit exactly.
    const std::u16string step = u"Установка %s - шаг 1";
    const size_t fixed = step.size() - 2; // 18, so a name of 109 fits 127
    const struct {
        const char* what;
        std::u16string name;
        std::u16string caption;
    } cases[] = {
        {"plain", u"Demo", u"Установка Demo - шаг 1"},
        {"empty", u"", u"Установка  - шаг 1"},
        {"109 fits", Repeat(u'я', 109), u"Установка " + Repeat(u'я', 109) + u" - шаг 1"},
        {"110 is cut", Repeat(u'я', 110), u"Установка " + Repeat(u'я', 109) + u" - шаг 1"},
        {"500 is cut", Repeat(u'a', 500), u"Установка " + Repeat(u'a', 109) + u" - шаг 1"},
        {"no half pair", Repeat(u'a', 108) + u"\U0001F600",
         u"Установка " + Repeat(u'a', 108) + u" - шаг 1"},
        {"whole pair", Repeat(u'a', 107) + u"\U0001F600",
         u"Установка " + Repeat(u'a', 107) + u"\U0001F600" + u" - шаг 1"},
    };
    for (const auto& c : cases) {
        std::u16string got = FormatCaption(step, c.name);
        EXPECT_TRUE(got == c.caption) << c.what;
        EXPECT_LE(got.size(), kCaptionCapacity - 1) << c.what;
    }
    EXPECT_EQ(fixed, 18u);
}

} // namespace
