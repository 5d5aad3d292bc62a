// Choosing and creating the controls' fonts.
//
// A face found without asking for a character set may lack Cyrillic; a font
// created from it with the Cyrillic character set is then drawn in some other
// face the system picks. So a face counts as present only when the system
// lists it for the Cyrillic character set.
//
// A stand-in is measured, not trusted: faces that resemble the one asked for
// often run far wider (the Bookman clone at the message's weight sets the start
// message in 446 pixels for a 345-pixel line), and a text that wraps into a
// line its label cannot show loses its end.

#include "game/win/fonts.h"

#include <cmath>

#include "game/win/label.h"

namespace brevado {
namespace {

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool HasCyrillicFace(HDC dc, const wchar_t* face) {
    LOGFONTW lf = {};
    lf.lfCharSet = RUSSIAN_CHARSET;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &lf, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// The faces the game asks for, each followed by its stand-ins in order of
// likeness: clones of the face first, then faces of the same build (the
// sturdy, wide serifs of Bookman; the rounded informal hand of Comic Sans),
// then plain faces of the same kind, and last narrow faces, which keep long
// texts on their line when nothing more alike does.
const wchar_t* const* Candidates(const wchar_t* face) {
    static const wchar_t* const kComic[] = {L"Comic Sans MS",
                                            L"Comic Neue",
                                            L"Comic Relief",
                                            L"Andika",
                                            L"DejaVu Sans Condensed",
                                            L"Liberation Sans",
                                            L"Arial",
                                            L"Liberation Sans Narrow",
                                            L"Arial Narrow",
                                            nullptr};
    static const wchar_t* const kBookman[] = {L"Bookman Old Style",
                                              L"URW Bookman",
                                              L"URW Bookman L",
                                              L"C059",
                                              L"Century Schoolbook",
                                              L"DejaVu Serif",
                                              L"P052",
                                              L"Palatino Linotype",
                                              L"Gentium Book Plus",
                                              L"Gentium Plus",
                                              L"DejaVu Serif Condensed",
                                              L"Liberation Serif",
                                              L"Times New Roman",
                                              L"Nimbus Roman",
                                              L"Liberation Sans Narrow",
                                              L"Arial Narrow",
                                              L"Nimbus Sans Narrow",
                                              nullptr};
    static const wchar_t* const kSansSerif[] = {L"MS Sans Serif", L"Microsoft Sans Serif",
                                                L"Tahoma",        L"Liberation Sans",
                                                L"DejaVu Sans",   L"Arial",
                                                nullptr};
    if (lstrcmpiW(face, L"Comic Sans MS") == 0) return kComic;
    if (lstrcmpiW(face, L"Bookman Old Style") == 0) return kBookman;
    if (lstrcmpiW(face, L"MS Sans Serif") == 0) return kSansSerif;
    return nullptr;
}

HFONT MakeFont(const wchar_t* face, const FontSpec& wanted, int ppiY) {
    int height = -static_cast<int>(std::floor(wanted.points * ppiY / 72.0 + 0.5));
    return CreateFontW(height, 0, 0, 0, wanted.weight, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

bool FontFits(HDC dc, HFONT font, const std::vector<std::wstring>& texts, const TextRoom& room) {
    HGDIOBJ old = SelectObject(dc, font);
    bool fits = TextsFit(dc, texts, room);
    SelectObject(dc, old);
    return fits;
}

} // namespace

bool TextsFit(HDC dc, const std::vector<std::wstring>& texts, const TextRoom& room) {
    if (room.kind == ControlKind::CommandButton) {
        // The caption is drawn inside the button's raised edge.
        int inside = room.width - 2 * GetSystemMetrics(SM_CXEDGE);
        for (const std::wstring& text : texts) {
            if (TextWidth(dc, text) > inside) return false;
        }
        return true;
    }
    int rows = LabelRows(dc, room.height);
    for (const std::wstring& text : texts) {
        std::vector<std::wstring> lines = LabelLines(dc, text, room.width);
        if (static_cast<int>(lines.size()) > rows) return false;
        for (const std::wstring& line : lines) {
            if (TextWidth(dc, line) > room.width) return false; // one word longer than the line
        }
    }
    return true;
}

HFONT CreateControlFont(const FontSpec& wanted, const std::vector<std::wstring>& texts,
                        const TextRoom& room, int ppiY) {
    const wchar_t* const* list = Candidates(wanted.face);
    if (!list) return MakeFont(wanted.face, wanted, ppiY);
    HDC dc = GetDC(nullptr);
    HFONT chosen = nullptr;
    const wchar_t* fallback = nullptr; // the most alike with Cyrillic, when none fits
    for (const wchar_t* const* face = list; *face && !chosen; ++face) {
        if (!HasCyrillicFace(dc, *face)) continue;
        HFONT font = MakeFont(*face, wanted, ppiY);
        if (face == list || FontFits(dc, font, texts, room)) {
            chosen = font; // the face asked for is used as it is
        } else {
            DeleteObject(font);
            if (!fallback) fallback = *face;
        }
    }
    ReleaseDC(nullptr, dc);
    if (chosen) return chosen;
    return MakeFont(fallback ? fallback : wanted.face, wanted, ppiY);
}

} // namespace brevado
