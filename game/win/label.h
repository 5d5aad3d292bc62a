// Labels: text on the form's background, wrapped at word boundaries.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace brevado {

extern const wchar_t kLabelClass[];

bool RegisterLabelClass(HINSTANCE instance);

// The lines a label shows `text` in, in the font selected into `dc`: broken
// between words so that each is at most `width` pixels wide; a word longer
// than a line gets a line of its own (and is cut at the label's edge).
std::vector<std::wstring> LabelLines(HDC dc, const std::wstring& text, int width);
// How many lines a label `height` pixels high shows in that font: at least
// one, even when the line is a little higher than the label.
int LabelRows(HDC dc, int height);
// The width of `text` in that font, in pixels.
int TextWidth(HDC dc, const std::wstring& text);

} // namespace brevado
