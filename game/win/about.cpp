// The About box frmAbout: the rules of the game and one OK button, which is
// both the default and the cancel button (Enter and Esc close the box).

#include "game/win/forms.h"
#include "game/win/resource.h"

namespace brevado {
namespace {

void OkClick(HWND form) { Unload(form); }

// The amounts are written out again here, so a change to ScoreChange or kResetCost needs the same
// change in this text. The leading spaces survive as an indent, because LabelLines drops spaces
// just at a break.
const wchar_t kRules[] =
    L"   Программа \"Brevado\" представляет собой один из вариантов известной игры. Цель игры - "
    L"получить максимальное число очков-\"денег\". При выпадении двух любых одинаковых "
    L"изображений дается 300 очков; при совпадении 3-х рисунков +500 очков; если выпало три "
    L"рисунка руки с мешком денег +1000 очков; три разных рисунка - минус 200 очков; три рисунка "
    L"с изображением монет - минус 3000 очков. ВНИМАНИЕ! Каждое нажатие кнопки Reset отнимает 50 "
    L"очков!";

const COLORREF kBlack = RGB(0, 0, 0);

// The rules label ends at 1125 + 1170 = 2295, above the line at 2445; a longer text needs more
// height, and then the rows below have to move down too.
const ControlDef kControls[] = {
    {ID_PIC_ICON, ControlKind::PictureBox, nullptr, 120, 120, 810, 810, nullptr, -1, kSizeToPicture,
     nullptr, IDB_PIC_ICON},
    {ID_LBL_TITLE, ControlKind::Label, L"Brevado", 1050, 240, 5445, 480, nullptr, -1, 0, nullptr, 0,
     kBlack},
    {ID_LBL_VERSION, ControlKind::Label, L"Version 1.1", 1050, 780, 5445, 225, nullptr, -1},
    {ID_LBL_DESCRIPTION, ControlKind::Label, kRules, 90, 1125, 6405, 1170, nullptr, -1, 0, nullptr,
     0, kBlack},
    {ID_LINE1, ControlKind::Line, nullptr, 90, 2445, 6600, 2445, nullptr, -1, 0, nullptr, 0,
     RGB(128, 128, 128)},
    {ID_LBL_DISCLAIMER, ControlKind::Label, L"© 2003, автор игры А. Бревадов   Приятной игры!", 255,
     2625, 6270, 345, nullptr, -1, 0, nullptr, 0, kBlack},
    {ID_CMD_OK, ControlKind::CommandButton, L"OK", 2640, 3120, 1260, 345, nullptr, 0,
     kDefaultButton | kCancelButton},
};

const ClickDef kClicks[] = {
    {ID_CMD_OK, OkClick},
};

// The nullptr stands where Form1 gives FormMouseMove, so moving the mouse over this box rolls no
// reels.
const FormDef kFrmAbout = {
    L"About Brevado v1.1",
    6705,
    3690,
    FormBorder::FixedDialog,
    IDI_TREFOIL,
    COLOR_BTNFACE,
    kControls,
    static_cast<int>(std::size(kControls)),
    kClicks,
    static_cast<int>(std::size(kClicks)),
    nullptr,
    false,
};

} // namespace

// The reference stays valid for the whole run, since the form and its tables have static storage.
const FormDef& FrmAbout() { return kFrmAbout; }

} // namespace brevado
