// The form runtime over plain Win32: one window procedure for every form, one
// for the picture boxes, and the message loop with the forms' keyboard rules
// (Tab order of the tables, Enter and Esc for default and cancel buttons).

#include "game/win/runtime.h"

#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "game/core/convert.h"
#include "game/core/random.h"
#include "game/win/fonts.h"
#include "game/win/label.h"
#include "game/win/picture.h"

namespace brevado {
namespace {

// Turns tables of controls into windows and routes their messages back to the handlers named in
// those tables. CreateForm measures the screen, allocates the FormData and creates the window;
// OnCreate attaches that data and builds the controls, and OnNcDestroy frees it. Both message
// loops go through PumpMessage, where FormKeyboard sees each message before it is dispatched to
// FormProc. Clicks by mouse or key end in OnCommand, which looks up the handler by control number.
// StartRuntime has to come first, since the window classes and g_instance are needed to create
// forms and load resources.
const wchar_t kFormClass[] = L"BrevadoForm";

HINSTANCE g_instance;
// Raised in OnCreate and lowered in OnNcDestroy; the form that brings it back to 0 posts the quit
// message that ends the main loop.
int g_openForms;
uint32_t g_randomState = kRandomStartState; // never seeded: the same sequence every run

// What a form keeps besides its controls: its table and what it created.
struct FormData {
    // Points at the caller's table, which is not copied and so must outlive the form.
    const FormDef* def;
    // The disabled owner of a modal form, nullptr for the main form. ShowModal sets it after
    // creation, and Unload reads it.
    HWND modalOwner;
    // One font per created control. The controls use them without owning them, so OnDestroy
    // deletes them.
    std::vector<HFONT> fonts;
    // The child that had the focus when the form was last deactivated; it may have been disabled
    // or hidden since.
    HWND lastFocus;
    // Pixels per inch, read once at creation. Controls and painted shapes both scale with these
    // values, so they stay aligned.
    int ppiX, ppiY;
};

// Gives nullptr before WM_CREATE has stored the data and after WM_NCDESTROY has cleared it;
// FormProc keeps its handlers from running in those phases.
FormData* Data(HWND form) {
    return reinterpret_cast<FormData*>(GetWindowLongPtrW(form, GWLP_USERDATA));
}

const ControlDef* FindControl(const FormDef& def, int id) {
    for (int i = 0; i < def.controlCount; ++i) {
        if (def.controls[i].id == id) return &def.controls[i];
    }
    return nullptr;
}

int TwipsToPixels(int twips, int ppi) { return MulDiv(twips, ppi, 1440); }

// ---- fonts ---------------------------------------------------------------------

// A form whose controls set no font shows them in the standard dialog font.
const FontSpec kDefaultFont = {L"MS Sans Serif", 8.25, 400};

// Collects the caption and every text the control may show later, then asks for a font that suits
// them in the control's pixel size. The caller owns the returned font.
HFONT ControlFont(const ControlDef& c, const FormData& data) {
    std::vector<std::wstring> texts;
    if (c.caption) texts.push_back(c.caption);
    if (c.otherTexts) {
        for (std::wstring& text : c.otherTexts()) texts.push_back(std::move(text));
    }
    TextRoom room = {c.kind, TwipsToPixels(c.width, data.ppiX), TwipsToPixels(c.height, data.ppiY)};
    return CreateControlFont(c.font ? *c.font : kDefaultFont, texts, room, data.ppiY);
}

// ---- tab order and keyboard -------------------------------------------------------

bool TakesFocus(HWND form, const ControlDef& c) {
    if (c.tabIndex < 0) return false;
    // Shapes and lines have no window, so the lookup gives null and they drop out here.
    // IsWindowVisible also requires the form itself to be visible.
    HWND w = GetDlgItem(form, c.id);
    return w && IsWindowVisible(w) && IsWindowEnabled(w);
}

// Controls that can take the focus now, in tab order.
std::vector<const ControlDef*> TabOrder(HWND form) {
    const FormDef& def = *Data(form)->def;
    std::vector<const ControlDef*> order;
    for (int i = 0; i < def.controlCount; ++i) {
        if (TakesFocus(form, def.controls[i])) order.push_back(&def.controls[i]);
    }
    // A stable sort keeps controls with equal tab indexes in table order.
    std::stable_sort(order.begin(), order.end(), [](const ControlDef* a, const ControlDef* b) {
        return a->tabIndex < b->tabIndex;
    });
    return order;
}

// The control after (or before) `from` in tab order, skipping `from` itself.
HWND NextInTabOrder(HWND form, HWND from, bool backwards) {
    std::vector<const ControlDef*> order = TabOrder(form);
    // Stays null when there is no starting control or it is not in the table; the search then
    // begins at the front of the order.
    const ControlDef* current = from ? FindControl(*Data(form)->def, GetDlgCtrlID(from)) : nullptr;
    std::vector<const ControlDef*> others;
    for (const ControlDef* c : order) {
        if (c != current) others.push_back(c);
    }
    if (others.empty()) return nullptr;
    if (!current) return GetDlgItem(form, others.front()->id);
    // The first control whose tab index comes after the current one's, cyclically.
    if (!backwards) {
        // With tab indexes 0, 2 and 5, going forward from 2 finds 5; from 5 nothing is larger, so
        // the search wraps to 0.
        for (const ControlDef* c : others) {
            if (c->tabIndex > current->tabIndex) return GetDlgItem(form, c->id);
        }
        return GetDlgItem(form, others.front()->id);
    }
    // The mirror image, scanned from the end: from 5 it finds 2, and from 0 it wraps to 5.
    for (auto it = others.rbegin(); it != others.rend(); ++it) {
        if ((*it)->tabIndex < current->tabIndex) return GetDlgItem(form, (*it)->id);
    }
    return GetDlgItem(form, others.back()->id);
}

HWND FirstInTabOrder(HWND form) { return NextInTabOrder(form, nullptr, false); }

bool IsCommandButton(HWND form, HWND w) {
    // Control numbers are only looked up in this form's table, so a window that is not its direct
    // child must be ruled out first.
    if (!w || GetParent(w) != form) return false;
    const ControlDef* c = FindControl(*Data(form)->def, GetDlgCtrlID(w));
    return c && c->kind == ControlKind::CommandButton;
}

void ClickButton(HWND form, HWND button) {
    // Keys must not reach a button the mouse could not click, so a hidden or disabled default or
    // cancel button does nothing.
    if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return;
    // Imitates the notification a real click sends, so OnCommand handles both alike. It is sent,
    // not posted: the handler has finished when this returns, and may have destroyed the form.
    SendMessageW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// If several controls carry the flag, the first in the table wins.
HWND ButtonWithFlag(HWND form, unsigned flag) {
    const FormDef& def = *Data(form)->def;
    for (int i = 0; i < def.controlCount; ++i) {
        if (def.controls[i].flags & flag) return GetDlgItem(form, def.controls[i].id);
    }
    return nullptr;
}

HWND FormOf(HWND w) {
    // GA_ROOT follows parents but not owners, so a control in a modal form leads to that form and
    // not to its owner.
    HWND root = w ? GetAncestor(w, GA_ROOT) : nullptr;
    wchar_t cls[32];
    // The class is compared before Data is called, because the user data of another class's window
    // need not be a FormData.
    if (!root || !GetClassNameW(root, cls, 32) || lstrcmpW(cls, kFormClass) != 0) return nullptr;
    return Data(root) ? root : nullptr;
}

// Tab, Enter and Esc within a form. Space is the buttons' own: it clicks the
// focused button on release.
bool FormKeyboard(const MSG& msg) {
    // Returning true consumes the key: PumpMessage then neither translates nor dispatches it. That
    // holds even when no button or next control was found.
    if (msg.message != WM_KEYDOWN) return false;
    if (msg.wParam != VK_TAB && msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE) return false;
    HWND form = FormOf(msg.hwnd);
    if (!form || !IsWindowEnabled(form)) return false;
    if (msg.wParam == VK_TAB) {
        bool backwards = GetKeyState(VK_SHIFT) < 0;
        HWND focus = GetFocus();
        // A focus outside the form's direct children counts as none, so Tab then goes to the first
        // control in tab order.
        HWND next = NextInTabOrder(form, GetParent(focus) == form ? focus : nullptr, backwards);
        if (next) SetFocus(next);
    } else if (msg.wParam == VK_RETURN) {
        HWND focus = GetFocus();
        // A focused command button takes precedence over the default button.
        ClickButton(form,
                    IsCommandButton(form, focus) ? focus : ButtonWithFlag(form, kDefaultButton));
    } else {
        ClickButton(form, ButtonWithFlag(form, kCancelButton));
    }
    return true;
}

// ---- creating a form ---------------------------------------------------------------

DWORD FormStyle(const FormDef& def) {
    // No control box: no system menu, so no close, minimize or maximize button; no
    // sizing frame, so the window keeps its size.
    return def.border == FormBorder::FixedSingle ? WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN
                                                 : WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
}

DWORD FormExStyle(const FormDef& def) {
    DWORD ex = def.border == FormBorder::FixedDialog ? WS_EX_DLGMODALFRAME : WS_EX_WINDOWEDGE;
    if (def.inTaskbar) ex |= WS_EX_APPWINDOW;
    return ex;
}

// Creates the window for one table entry, then its font and start picture. Returns nullptr for
// windowless kinds, which OnPaint draws from the same table, and when creation fails.
HWND CreateControl(HWND form, FormData& data, const ControlDef& c) {
    DWORD style = WS_CHILD;
    DWORD ex = 0;
    const wchar_t* cls = nullptr;
    switch (c.kind) {
    case ControlKind::CommandButton:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_MULTILINE |
                 ((c.flags & kDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
    case ControlKind::Label: cls = kLabelClass; break;
    case ControlKind::TextBox:
        cls = L"EDIT";
        style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
        ex |= WS_EX_CLIENTEDGE;
        break;
    case ControlKind::PictureBox:
        cls = kPictureBoxClass;
        style |= WS_TABSTOP;
        ex |= WS_EX_CLIENTEDGE;
        break;
    case ControlKind::Shape:
    case ControlKind::Line: return nullptr; // windowless
    }
    if (!(c.flags & kHidden)) style |= WS_VISIBLE;
    if (c.flags & kDisabled) style |= WS_DISABLED;
    // For a child window the menu argument carries the control number, which GetDlgItem and
    // WM_COMMAND use later. Positions are relative to the form's client area.
    HWND w =
        CreateWindowExW(ex, cls, c.caption ? c.caption : L"", style,
                        TwipsToPixels(c.left, data.ppiX), TwipsToPixels(c.top, data.ppiY),
                        TwipsToPixels(c.width, data.ppiX), TwipsToPixels(c.height, data.ppiY), form,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), g_instance, nullptr);
    if (!w) return nullptr;
    HFONT font = ControlFont(c, data);
    // WM_SETFONT does not pass ownership, so the form records the font for deletion.
    data.fonts.push_back(font);
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (c.kind == ControlKind::PictureBox && c.picture) {
        IPicture* picture = LoadPictureResource(g_instance, c.picture);
        if (picture) SetPicture(w, picture);
        // Runs after SetPicture because the size comes from the picture; it replaces the width and
        // height from the table.
        if (c.flags & kSizeToPicture) SizeToPicture(w);
    }
    return w;
}

// Builds a form but leaves it hidden until ShowForm. Once the window exists it owns the FormData,
// which OnNcDestroy deletes.
HWND CreateForm(const FormDef& def, HWND owner) {
    auto* data = new FormData{&def, nullptr, {}, nullptr, 96, 96};
    HDC screen = GetDC(nullptr);
    data->ppiX = GetDeviceCaps(screen, LOGPIXELSX);
    data->ppiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    RECT r = {0, 0, TwipsToPixels(def.clientWidth, data->ppiX),
              TwipsToPixels(def.clientHeight, data->ppiY)};
    // The table gives the client size; this adds caption and border. The styles must match those
    // passed to CreateWindowExW, or the client area comes out at a different size.
    AdjustWindowRectEx(&r, FormStyle(def), FALSE, FormExStyle(def));
    int w = r.right - r.left, h = r.bottom - r.top;
    RECT around;
    if (owner) {
        GetWindowRect(owner, &around);
    } else {
        around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    // Half the spare room goes on each side: an owner spanning 100 to 700 and a form 400 wide give
    // 100 + (600 - 400) / 2 = 200. A form larger than its owner sticks out evenly.
    int x = around.left + (around.right - around.left - w) / 2;
    int y = around.top + (around.bottom - around.top - h) / 2;
    HWND form = CreateWindowExW(FormExStyle(def), kFormClass, def.caption, FormStyle(def), x, y, w,
                                h, owner, nullptr, g_instance, data);
    if (!form) {
        delete data;
        return nullptr;
    }
    return form;
}

void ShowForm(HWND form) {
    ShowWindow(form, SW_SHOW);
    UpdateWindow(form);
    SetForegroundWindow(form);
    SetActiveWindow(form);
    HWND first = Data(form)->lastFocus;
    // With nothing remembered, the focus stays where OnActivate put it.
    if (first && IsWindowEnabled(first)) SetFocus(first);
}

// ---- the form's window procedure: one function per message ---------------------------

bool OnCreate(HWND form, const CREATESTRUCTW* cs) {
    auto* data = static_cast<FormData*>(cs->lpCreateParams);
    // Stored before the controls are created, since children can send messages to the form while
    // they are being made, and the handlers need the data.
    SetWindowLongPtrW(form, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
    ++g_openForms;
    const FormDef& def = *data->def;
    // Shared icons belong to the system, so they are not destroyed with the form. The large and
    // small sizes are loaded separately to fit the system metrics.
    HICON big = static_cast<HICON>(LoadImageW(g_instance, MAKEINTRESOURCEW(def.icon), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON),
                                              GetSystemMetrics(SM_CYICON), LR_SHARED));
    HICON small = static_cast<HICON>(LoadImageW(g_instance, MAKEINTRESOURCEW(def.icon), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    SendMessageW(form, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(form, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    for (int i = 0; i < def.controlCount; ++i) CreateControl(form, *data, def.controls[i]);
    data->lastFocus = FirstInTabOrder(form);
    return true;
}

bool OnEraseBackground(HWND form, HDC dc) {
    RECT r;
    GetClientRect(form, &r);
    // The table holds a system colour index. The system owns this brush, so it must not be
    // deleted.
    FillRect(dc, &r, GetSysColorBrush(Data(form)->def->backColour));
    return true;
}

// The windowless controls: rectangle shapes and lines, drawn one pixel wide.
void OnPaint(HWND form) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(form, &ps);
    const FormData& data = *Data(form);
    const FormDef& def = *data.def;
    for (int i = 0; i < def.controlCount; ++i) {
        const ControlDef& c = def.controls[i];
        if (c.kind != ControlKind::Shape && c.kind != ControlKind::Line) continue;
        HPEN pen = CreatePen(PS_SOLID, 1, c.colour);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // The null brush leaves the inside of a rectangle untouched, so only the outline is drawn
        // over the background.
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        int x1 = TwipsToPixels(c.left, data.ppiX), y1 = TwipsToPixels(c.top, data.ppiY);
        if (c.kind == ControlKind::Shape) {
            // Rectangle leaves out the right and bottom coordinates: a shape at x 10 that is 50
            // wide has its right edge at pixel 59.
            Rectangle(dc, x1, y1, x1 + TwipsToPixels(c.width, data.ppiX),
                      y1 + TwipsToPixels(c.height, data.ppiY));
        } else {
            // For a line these fields are the second end point, not an extent, so they are scaled
            // without adding the start.
            int x2 = TwipsToPixels(c.width, data.ppiX), y2 = TwipsToPixels(c.height, data.ppiY);
            MoveToEx(dc, x1, y1, nullptr);
            LineTo(dc, x2, y2);
            LineTo(dc, x2 + 1, y2); // the end point belongs to the line too
        }
        // The old objects go back first, because a pen must not be deleted while it is selected
        // into a device context.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    EndPaint(form, &ps);
}

void OnCommand(HWND form, int id, int code) {
    if (code != BN_CLICKED) return;
    const FormDef& def = *Data(form)->def;
    for (int i = 0; i < def.clickCount; ++i) {
        if (def.clicks[i].id == id) {
            // The handler may unload the form and free its FormData, so nothing touches the form
            // after this call.
            def.clicks[i].handler(form);
            return;
        }
    }
}

void OnMouseMove(HWND form) {
    if (MouseMoveHandler handler = Data(form)->def->mouseMove) handler(form);
}

bool OnSetCursor(HWND form, HWND under) {
    // Over the form's own surface the default handling applies the class cursor. Controls get here
    // because their default handling passes WM_SETCURSOR to the parent.
    if (under == form) return false;
    const ControlDef* c = FindControl(*Data(form)->def, GetDlgCtrlID(under));
    if (!c || !c->pointer) return false;
    // LoadCursorW looks up system cursors when the instance is null.
    HINSTANCE from = (c->flags & kSystemPointer) ? nullptr : g_instance;
    SetCursor(LoadCursorW(from, c->pointer));
    return true;
}

HBRUSH OnControlColour(HWND form, HDC dc, HWND control) {
    const FormDef& def = *Data(form)->def;
    const ControlDef* c = FindControl(def, GetDlgCtrlID(control));
    SetTextColor(dc, c ? c->colour : RGB(0, 0, 0));
    // The text background and the returned brush use the form's colour, so the control blends into
    // the form. The brush belongs to the system.
    SetBkColor(dc, GetSysColor(def.backColour));
    return GetSysColorBrush(def.backColour);
}

// The focus returns to the control that had it when the form was last active.
void OnActivate(HWND form, bool active) {
    FormData& data = *Data(form);
    if (!active) {
        HWND focus = GetFocus();
        // Only a direct child is remembered; otherwise the earlier choice stays.
        if (focus && GetParent(focus) == form) data.lastFocus = focus;
        return;
    }
    HWND target = data.lastFocus;
    // The remembered control may have been disabled or hidden in the meantime, in which case the
    // first available one takes the focus.
    if (!target || !IsWindowVisible(target) || !IsWindowEnabled(target))
        target = FirstInTabOrder(form);
    if (target) SetFocus(target);
}

void OnDestroy(HWND form) {
    FormData* data = Data(form);
    // Destroy the controls first: they use the fonts until then.
    HWND child;
    while ((child = GetWindow(form, GW_CHILD)) != nullptr) DestroyWindow(child);
    for (HFONT f : data->fonts) DeleteObject(f);
    data->fonts.clear();
}

void OnNcDestroy(HWND form) {
    // WM_NCDESTROY is the last message a window gets, so the data can go here. Clearing the
    // pointer afterwards makes Data return nullptr for this window.
    delete Data(form);
    SetWindowLongPtrW(form, GWLP_USERDATA, 0);
    if (--g_openForms == 0) PostQuitMessage(0);
}

LRESULT CALLBACK FormProc(HWND form, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) return DefWindowProcW(form, msg, wp, lp);
    // Windows sends several messages before WM_CREATE. Without FormData they go to the default
    // handling, as handlers would dereference null.
    if (!Data(form) && msg != WM_CREATE) return DefWindowProcW(form, msg, wp, lp);
    switch (msg) {
    case WM_CREATE: return OnCreate(form, reinterpret_cast<CREATESTRUCTW*>(lp)) ? 0 : -1;
    case WM_ERASEBKGND: return OnEraseBackground(form, reinterpret_cast<HDC>(wp));
    case WM_PAINT: OnPaint(form); return 0;
    case WM_COMMAND: OnCommand(form, LOWORD(wp), HIWORD(wp)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(form); return 0;
    case WM_SETCURSOR:
        if (OnSetCursor(form, reinterpret_cast<HWND>(wp))) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return reinterpret_cast<LRESULT>(
            OnControlColour(form, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)));
    // Not passed on to DefWindowProcW, which would set the focus to the form itself and undo
    // OnActivate's choice.
    case WM_ACTIVATE: OnActivate(form, LOWORD(wp) != WA_INACTIVE); return 0;
    // Closing goes through Unload so that a modal form's owner is enabled before the window is
    // destroyed.
    case WM_CLOSE: Unload(form); return 0;
    case WM_DESTROY: OnDestroy(form); return 0;
    case WM_NCDESTROY: OnNcDestroy(form); break;
    }
    return DefWindowProcW(form, msg, wp, lp);
}

void PumpMessage(const MSG& msg) {
    if (FormKeyboard(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

std::string Utf8(const std::wstring& text) {
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The first call only measures. The explicit length leaves out a terminator: "€5" has 2 wide
    // characters and gives 3 + 1 = 4 bytes.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

} // namespace

bool StartRuntime(HINSTANCE instance) {
    g_instance = instance;
    // No background brush is set, because OnEraseBackground paints each form in its own colour.
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc) && RegisterPictureBoxClass(instance) &&
           RegisterLabelClass(instance);
}

int RunMainForm(const FormDef& def) {
    HWND form = CreateForm(def, nullptr);
    if (!form) return 1;
    ShowForm(form);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) PumpMessage(msg);
    // The exit code comes from the quit message, 0 when OnNcDestroy posted it. A form that could
    // not be created gives 1 above.
    return static_cast<int>(msg.wParam);
}

void ShowModal(const FormDef& def, HWND owner) {
    HWND form = CreateForm(def, owner);
    if (!form) return;
    // Must be set before the loop runs, since Unload relies on it to enable the owner.
    Data(form)->modalOwner = owner;
    EnableWindow(owner, FALSE);
    ShowForm(form);
    MSG msg;
    // This nested loop serves the whole thread, so the disabled owner still repaints. It ends once
    // the form's window is gone.
    while (IsWindow(form)) {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            // GetMessageW has removed the quit message from the queue; posting it again lets the
            // outer loop end with the same exit code.
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the outer loop
            break;
        }
        PumpMessage(msg);
    }
    // The owner may have been destroyed meanwhile. Unload normally enabled it already, and
    // enabling it again does no harm.
    if (IsWindow(owner)) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
}

void Unload(HWND form) {
    FormData* data = Data(form);
    // Enable the owner before the modal form goes, so the activation returns to it
    // and not to some other program's window.
    if (data && data->modalOwner) EnableWindow(data->modalOwner, TRUE);
    DestroyWindow(form);
}

std::wstring GetText(HWND form, int id) {
    HWND w = GetDlgItem(form, id);
    int n = GetWindowTextLengthW(w);
    // Leaves room for the terminator GetWindowTextW writes; the resize then cuts the string to the
    // characters actually copied.
    std::wstring text(n + 1, L'\0');
    text.resize(GetWindowTextW(w, text.data(), n + 1));
    return text;
}

void SetText(HWND form, int id, const std::wstring& text) {
    SetWindowTextW(GetDlgItem(form, id), text.c_str());
}

void SetEnabled(HWND form, int id, bool enabled) {
    HWND w = GetDlgItem(form, id);
    // A control that loses its enabled state hands the focus on in tab order.
    if (!enabled && GetFocus() == w) {
        HWND next = NextInTabOrder(form, w, false);
        // The focus moves before the control is disabled, as a disabled window would otherwise
        // keep it. If no other control can take it, the form does, so Tab, Enter and Esc still
        // work.
        SetFocus(next ? next : form);
    }
    EnableWindow(w, enabled);
}

bool LoadPictureFile(HWND form, int id, const wchar_t* path) {
    IPicture* picture = LoadPictureFromFile(path);
    if (!picture) return false;
    // The box takes over the picture, so it is not released here.
    SetPicture(GetDlgItem(form, id), picture);
    return true;
}

float Rnd() { return NextRandom(g_randomState); }

double ReadLenient(const std::wstring& text) { return LenientRead(Utf8(text)); }

// On failure `*value` is left as it was, so callers must check the result before using it.
bool ReadStrict(const std::wstring& text, double* value) {
    std::optional<double> v = StrictConvert(Utf8(text));
    if (!v) return false;
    *value = *v;
    return true;
}

std::wstring NumberText(double value) { return Wide(NumberToText(value).c_str()); }

std::wstring Wide(const char* utf8) {
    // A length of -1 counts the terminator too: "abc" measures 4 and gets a string of 3. A failed
    // conversion measures 0 and gives an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    // Writes n characters, the last being the terminator, which lands on the string's own closing
    // zero.
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    return out;
}

} // namespace brevado
