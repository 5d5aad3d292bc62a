// A label draws its text wrapped at word boundaries within its size, in the
// colours its form gives for static controls. It takes the mouse itself, so
// movement over a label is not movement over the form's surface.
//
// A face that stands in for a missing one may run wider than the face the
// label was laid out for, and the text would then wrap into a line the label
// cannot show. Such a text is set one pixel tighter between characters (same
// face, size and weight) when that makes it fit.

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

int Width(HDC dc, const std::wstring& text) {
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The end of the word after `from`: past the spaces before it and its letters.
size_t WordEnd(const std::wstring& text, size_t from) {
  while (from < text.size() && text[from] == L' ') ++from;
  while (from < text.size() && text[from] != L' ') ++from;
  return from;
}

// The text broken into lines of at most `width` pixels between words; a word
// longer than a line gets a line of its own. Spaces within a line (also those
// the text begins with) are kept, spaces at a break are dropped.
std::vector<std::wstring> Lines(HDC dc, const std::wstring& text, int width) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = WordEnd(text, start);
    while (end < text.size()) {
      size_t next = WordEnd(text, end);
      if (Width(dc, text.substr(start, next - start)) > width) break;
      end = next;
    }
    lines.push_back(text.substr(start, end - start));
    start = end;
    while (start < text.size() && text[start] == L' ') ++start;
  }
  return lines;
}

int LineHeight(HDC dc) {
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  return tm.tmHeight;
}

// The spacing between characters at which the text fits the label: the
// face's own, or one pixel tighter.
int FittingSpacing(HDC dc, const std::wstring& text, const RECT& client) {
  int rows = std::max(1, static_cast<int>(client.bottom / LineHeight(dc)));
  for (int spacing = 0; spacing >= -1; --spacing) {
    SetTextCharacterExtra(dc, spacing);
    if (static_cast<int>(Lines(dc, text, client.right).size()) <= rows) return spacing;
  }
  return 0;  // wrap as usual
}

void OnPaint(HWND label) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(label, &ps);
  RECT client;
  GetClientRect(label, &client);
  HBRUSH background = reinterpret_cast<HBRUSH>(SendMessageW(
      GetParent(label), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
      reinterpret_cast<LPARAM>(label)));
  FillRect(dc, &client, background ? background : GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, Font(label) ? Font(label) : GetStockObject(DEFAULT_GUI_FONT));
  std::wstring text = Text(label);
  SetTextCharacterExtra(dc, FittingSpacing(dc, text, client));
  std::vector<std::wstring> lines = Lines(dc, text, client.right);
  int height = LineHeight(dc);
  for (size_t i = 0; i < lines.size(); ++i) {
    TextOutW(dc, 0, static_cast<int>(i) * height, lines[i].c_str(),
             static_cast<int>(lines[i].size()));
  }
  SetTextCharacterExtra(dc, 0);
  SelectObject(dc, old);
  EndPaint(label, &ps);
}

LRESULT CALLBACK LabelProc(HWND label, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      OnPaint(label);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painted with the text
    case WM_SETFONT:
      SetWindowLongPtrW(label, GWLP_USERDATA, static_cast<LONG_PTR>(wp));
      if (LOWORD(lp)) InvalidateRect(label, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(label, GWLP_USERDATA);
    case WM_SETTEXT: {
      LRESULT result = DefWindowProcW(label, msg, wp, lp);
      InvalidateRect(label, nullptr, FALSE);
      return result;
    }
  }
  return DefWindowProcW(label, msg, wp, lp);
}

}  // namespace

bool RegisterLabelClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = LabelProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kLabelClass;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace brevado
