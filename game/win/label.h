// Labels: text on the form's background, wrapped at word boundaries.
#pragma once

#include <windows.h>

namespace brevado {

extern const wchar_t kLabelClass[];

bool RegisterLabelClass(HINSTANCE instance);

}  // namespace brevado
