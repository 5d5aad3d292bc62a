// textprobe.dll: the hook of text_probe.h, run in the game's process.

#include "tests/game/gamedriver/text_probe.h"

namespace {

// Runs on the thread that owns the control. Where the mapping cannot be opened or viewed no
// request number is written, and the driver's wait runs out.
void Measure(HWND control, int width, LONG request) {
    HANDLE memory = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kTextProbeMemory);
    if (!memory) return;
    auto* result = static_cast<TextProbeResult*>(
        MapViewOfFile(memory, FILE_MAP_WRITE, 0, 0, sizeof(TextProbeResult)));
    if (result) {
        wchar_t text[2048];
        int length = GetWindowTextW(control, text, 2048);
        HDC dc = GetDC(control);
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        SIZE line = {0, 0};
        GetTextExtentPoint32W(dc, text, length, &line);
        // DT_CALCRECT draws nothing: it sets the height to the lines needed and widens the
        // rectangle past width when a single word is too long, so wrappedWidth > width shows an
        // overflow. A wrappedHeight of 32 with a lineHeight of 16 means two lines.
        RECT wrapped = {0, 0, width, 0};
        DrawTextW(dc, text, length, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        TEXTMETRICW tm = {};
        GetTextMetricsW(dc, &tm);
        result->width = line.cx;
        result->wrappedWidth = wrapped.right - wrapped.left;
        result->wrappedHeight = wrapped.bottom - wrapped.top;
        result->lineHeight = tm.tmHeight;
        result->weight = tm.tmWeight;
        GetTextFaceW(dc, LF_FACESIZE, result->face);
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        // The driver copies the result once it sees its number here, so the other fields must be
        // complete by then.
        InterlockedExchange(&result->request, request);
        UnmapViewOfFile(result);
    }
    CloseHandle(memory);
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    TextProbeHook(int code, WPARAM removed, LPARAM lp) {
    static const UINT probe = RegisterWindowMessageW(kTextProbeMessage);
    auto* msg = reinterpret_cast<MSG*>(lp);
    // A message peeked without removal comes through the hook again; waiting for PM_REMOVE
    // measures once per request.
    if (code == HC_ACTION && removed == PM_REMOVE && msg->message == probe) {
        Measure(msg->hwnd, static_cast<int>(msg->wParam), static_cast<LONG>(msg->lParam));
        msg->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, removed, lp);
}
