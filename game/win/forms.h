// The game's two forms.
#pragma once

#include "game/win/runtime.h"

namespace brevado {

// The game window: reels, money, message and the four buttons.
const FormDef& Form1();
// The About box with the rules.
const FormDef& FrmAbout();

} // namespace brevado
