/*
 * Splits the format around its first %s and gives the name whatever room the fixed text leaves.
 */
#include "installer/shell/caption.h"

std::u16string FormatCaption(std::u16string_view format, std::u16string_view name) {
    const size_t limit = kCaptionCapacity - 1;
    size_t at = format.find(u"%s");
    std::u16string_view before = at == std::u16string_view::npos ? format : format.substr(0, at);
    std::u16string_view after =
        at == std::u16string_view::npos ? std::u16string_view{} : format.substr(at + 2);
    // Without a %s there is no place for the name, so the format stands alone.
    if (at == std::u16string_view::npos) name = {};
    // Must precede the subtraction below, which is unsigned and would wrap if the fixed text
    // exceeded the limit.
    if (before.size() + after.size() > limit) return std::u16string(format.substr(0, limit));
    size_t room = limit - before.size() - after.size();
    if (name.size() > room) {
        name = name.substr(0, room);
        // A high surrogate left at the end would stand without its partner.
        if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.remove_suffix(1);
    }
    std::u16string caption;
    caption.reserve(before.size() + name.size() + after.size());
    caption.append(before).append(name).append(after);
    return caption;
}
