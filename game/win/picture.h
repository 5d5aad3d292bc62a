// Picture boxes and the picture loader. Pictures are the system's picture
// objects, which read Windows metafiles (placeable ones), JPEG and bitmap files.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

namespace brevado {

extern const wchar_t kPictureBoxClass[];

bool RegisterPictureBoxClass(HINSTANCE instance);

// A picture from a file, or nullptr when the file is missing or unreadable.
IPicture* LoadPictureFromFile(const wchar_t* path);
// A picture from the program's resources: RCDATA (file data) or a bitmap.
IPicture* LoadPictureResource(HINSTANCE instance, int id);

// Hands the picture to the box, which shows it from now on and releases the old one.
void SetPicture(HWND box, IPicture* picture);
// Gives the box the size of its picture (plus its border).
void SizeToPicture(HWND box);

} // namespace brevado
