// The fonts of the form controls. A control gets the face it asks for when the
// system has that face with the Cyrillic character set. Otherwise it gets a
// stand-in, chosen by measuring: the first face in order of likeness that has
// Cyrillic and keeps every text the control shows on the lines its layout
// gives it, at the size and weight asked for.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "game/win/runtime.h"

namespace brevado {

// The room a control gives its text, in pixels: a label breaks the text
// between words into as many lines as its height holds; a command button keeps
// it on one line inside its frame.
struct TextRoom {
    ControlKind kind;
    int width, height; // the control's client size
};

// Whether every text stays on the lines of `room` in the font selected into `dc`.
bool TextsFit(HDC dc, const std::vector<std::wstring>& texts, const TextRoom& room);

// The font of a control that shows `texts` in `room`, of the size and weight
// of `wanted`, with the Cyrillic character set. The caller deletes it.
HFONT CreateControlFont(const FontSpec& wanted, const std::vector<std::wstring>& texts,
                        const TextRoom& room, int ppiY);

} // namespace brevado
