// A label draws its text wrapped at word boundaries within its size, in the
// colours its form gives for static controls. It takes the mouse itself, so
// movement over a label is not movement over the form's surface.

#include "game/win/label.h"

#include <algorithm>
#include <string>
#include <vector>

namespace brevado {

const wchar_t kLabelClass[] = L"BrevadoLabel";

namespace {

HFONT Font(HWND label) { return reinterpret_cast<HFONT>(GetWindowLongPtrW(label, GWLP_USERDATA)); }

std::wstring Text(HWND label) {
    int n = GetWindowTextLengthW(label);
    std::wstring text(n + 1, L'\0');
    text.resize(GetWindowTextW(label, text.data(), n + 1));
    return text;
}

// The end of the word after `from`: past the spaces before it and its letters.
size_t WordEnd(const std::wstring& text, size_t from) {
    while (from < text.size() && text[from] == L' ') ++from;
    while (from < text.size() && text[from] != L' ') ++from;
    return from;
}

void OnPaint(HWND label) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(label, &ps);
    RECT client;
    GetClientRect(label, &client);
    HBRUSH background = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(label), WM_CTLCOLORSTATIC,
                                                              reinterpret_cast<WPARAM>(dc),
                                                              reinterpret_cast<LPARAM>(label)));
    FillRect(dc, &client, background ? background : GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, Font(label) ? Font(label) : GetStockObject(DEFAULT_GUI_FONT));
    std::vector<std::wstring> lines = LabelLines(dc, Text(label), client.right);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    for (size_t i = 0; i < lines.size(); ++i) {
        TextOutW(dc, 0, static_cast<int>(i) * tm.tmHeight, lines[i].c_str(),
                 static_cast<int>(lines[i].size()));
    }
    SelectObject(dc, old);
    EndPaint(label, &ps);
}

LRESULT CALLBACK LabelProc(HWND label, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: OnPaint(label); return 0;
    case WM_ERASEBKGND: return 1; // painted with the text
    case WM_SETFONT:
        SetWindowLongPtrW(label, GWLP_USERDATA, static_cast<LONG_PTR>(wp));
        if (LOWORD(lp)) InvalidateRect(label, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return GetWindowLongPtrW(label, GWLP_USERDATA);
    case WM_SETTEXT: {
        LRESULT result = DefWindowProcW(label, msg, wp, lp);
        InvalidateRect(label, nullptr, FALSE);
        return result;
    }
    }
    return DefWindowProcW(label, msg, wp, lp);
}

} // namespace

int TextWidth(HDC dc, const std::wstring& text) {
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Spaces within a line (also those the text begins with) are kept, spaces at a
// break are dropped.
std::vector<std::wstring> LabelLines(HDC dc, const std::wstring& text, int width) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = WordEnd(text, start);
        while (end < text.size()) {
            size_t next = WordEnd(text, end);
            if (TextWidth(dc, text.substr(start, next - start)) > width) break;
            end = next;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
        while (start < text.size() && text[start] == L' ') ++start;
    }
    return lines;
}

int LabelRows(HDC dc, int height) {
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    return tm.tmHeight > 0 ? std::max(1, height / static_cast<int>(tm.tmHeight)) : 1;
}

bool RegisterLabelClass(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = LabelProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kLabelClass;
    return RegisterClassExW(&wc) != 0;
}

} // namespace brevado
