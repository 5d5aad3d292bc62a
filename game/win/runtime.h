// The game's form runtime: windows described by tables of controls laid out in
// twips, their events, pictures, random numbers and the conversions between
// control texts and numbers. The game's handlers only call what is here.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace brevado {

enum class ControlKind {
    CommandButton,
    Label,
    TextBox, // a text field; the game's are invisible and hold reel values
    PictureBox,
    Shape, // rectangle outline, windowless: drawn by its form
    Line,  // windowless, drawn by its form; left/top to width/height are the two ends
};

// Control flags.
enum : unsigned {
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kDefaultButton = 1u << 2, // Enter clicks it when the focus is not on another button
    kCancelButton = 1u << 3,  // Esc clicks it
    kSizeToPicture = 1u << 4, // a picture box takes the size of its picture
    kSystemPointer = 1u << 5, // `pointer` names a system cursor, not one of the program's
};

struct FontSpec {
    const wchar_t* face;
    double points;
    int weight; // 100..900
};

struct ControlDef {
    int id;
    ControlKind kind;
    const wchar_t* caption;
    int left, top, width, height; // twips; for a line: x1, y1, x2, y2
    const FontSpec* font;         // nullptr: the form's default font
    int tabIndex;                 // -1: takes no focus
    unsigned flags;
    const wchar_t* pointer; // cursor resource (or system cursor with kSystemPointer)
    int picture;            // resource of the start picture of a picture box
    COLORREF colour;        // text colour of a label, colour of a line or shape
    // The texts the control shows in play besides its caption (nullptr: none).
    // Its font is chosen so that these fit as well as the caption.
    std::vector<std::wstring> (*otherTexts)();
};

using ClickHandler = void (*)(HWND form);
using MouseMoveHandler = void (*)(HWND form);

struct ClickDef {
    int id;
    ClickHandler handler;
};

enum class FormBorder {
    FixedSingle, // the game window: title bar, thin fixed frame
    FixedDialog, // dialog frame
};

struct FormDef {
    const wchar_t* caption;
    int clientWidth, clientHeight; // twips
    FormBorder border;
    int icon;       // icon resource
    int backColour; // system colour index of the background
    const ControlDef* controls;
    int controlCount;
    const ClickDef* clicks;
    int clickCount;
    MouseMoveHandler mouseMove; // movement over the form's own surface, or nullptr
    bool inTaskbar;
};

// Registers the window classes; call once before the first form.
bool StartRuntime(HINSTANCE instance);
// Shows `def` as the first window, centred on the screen, and runs the message
// loop until the last form is unloaded. Returns the exit code (0).
int RunMainForm(const FormDef& def);
// Opens `def` centred over `owner` and returns when it has been unloaded; the
// owner takes no input meanwhile.
void ShowModal(const FormDef& def, HWND owner);
// Closes a form; when no form is left the program ends.
void Unload(HWND form);

// Control state, by control number.
std::wstring GetText(HWND form, int id);
void SetText(HWND form, int id, const std::wstring& text);
void SetEnabled(HWND form, int id, bool enabled);

// Loads a Windows metafile, JPEG or bitmap file into a picture box. Returns
// false (and keeps the picture shown) when the file is missing or unreadable.
bool LoadPictureFile(HWND form, int id, const wchar_t* path);

// The next number of the run's random sequence, 0 <= r < 1.
float Rnd();

// Money and reel texts <-> numbers (lenient reading, strict conversion, number
// to text), on the controls' wide texts.
double ReadLenient(const std::wstring& text);
bool ReadStrict(const std::wstring& text, double* value);
std::wstring NumberText(double value);
// UTF-8 (the portable tables' texts) to the controls' wide text.
std::wstring Wide(const char* utf8);

} // namespace brevado
