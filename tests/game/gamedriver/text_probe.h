// The text probe: a message hook the game driver puts into the game's process
// to measure a control's text in the control's own font. A font belongs to the
// process that made it: the driver cannot select the game's fonts into a
// device context of its own (under Wine WM_GETFONT does not even hand them
// across processes), so the measuring runs in the game.
//
// The driver posts the registered message kTextProbeMessage to a control, with
// the width to break the text within as wParam and a request number as lParam.
// The hook measures the control's text as it is then and writes a
// TextProbeResult into the shared memory named kTextProbeMemory, the request
// number last; the control never gets the message.
#pragma once

#include <windows.h>

inline constexpr wchar_t kTextProbeMessage[] = L"BrevadoTextProbe";
inline constexpr wchar_t kTextProbeMemory[] = L"BrevadoTextProbeResult";
// The hook (a WH_GETMESSAGE procedure), exported by textprobe.dll under this name.
inline constexpr char kTextProbeHook[] = "TextProbeHook";

struct TextProbeResult {
    volatile LONG request;     // the request answered; written last
    int width;                 // the whole text on one line (GetTextExtentPoint32)
    int wrappedWidth;          // the text broken between words within the width asked
    int wrappedHeight;         //   for (DrawText with DT_CALCRECT | DT_WORDBREAK)
    int lineHeight;            // of the font (tmHeight)
    int weight;                // of the font as drawn (tmWeight)
    wchar_t face[LF_FACESIZE]; // of the font as drawn (GetTextFace)
};
