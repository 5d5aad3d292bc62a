// The game window Form1 and its event handlers. The game keeps no variables:
// the reel values are the texts of the invisible fields a, b, c, the money is
// the caption of `money`, the stage of a spin is the enabled state of `play`
// and `reset`. Every handler reads them back and writes its results into them.

#include "game/core/rules.h"
#include "game/win/forms.h"
#include "game/win/resource.h"

namespace brevado {
namespace {

const wchar_t* const kReelPictures[] = {L"c:\\Brevado\\1.wmf", L"c:\\Brevado\\2.wmf",
                                        L"c:\\Brevado\\3.wmf", L"c:\\Brevado\\4.wmf"};
const wchar_t kBackPicture[] = L"c:\\Brevado\\fon.jpg";

const int kReelFields[] = {ID_A, ID_B, ID_C};
const int kReelBoxes[] = {ID_PIC1, ID_PIC2, ID_PIC3};

// Money update: read the caption leniently, add, write the plain number back.
void AddMoney(HWND form, double amount) {
    double money = ReadLenient(GetText(form, ID_MONEY));
    SetText(form, ID_MONEY, NumberText(money + amount));
}

// Three draws, in the order a, b, c: each the integer part of r * 4 + 1.
void RollReels(HWND form) {
    for (int field : kReelFields) SetText(form, field, NumberText(ReelValue(Rnd())));
}

void FormMouseMove(HWND form) { RollReels(form); }

void PlayClick(HWND form) {
    // Before the first movement over the window the reels are empty (PLAY! has
    // the focus and can be pressed from the keyboard): roll them first, so that
    // spin is a real one.
    for (int field : kReelFields) {
        if (GetText(form, field).empty()) {
            RollReels(form);
            break;
        }
    }
    SetEnabled(form, ID_RESET, true);
    // A picture per reel for the values 1 to 4; a value that is no number, or a
    // picture file that cannot be read, leaves the reel's picture as it was.
    for (int reel = 0; reel < 3; ++reel) {
        double value;
        if (!ReadStrict(GetText(form, kReelFields[reel]), &value)) continue;
        for (int n = 1; n <= 4; ++n) {
            if (value == n) {
                LoadPictureFile(form, kReelBoxes[reel], kReelPictures[n - 1]);
                break;
            }
        }
    }
    double a = ReadLenient(GetText(form, ID_A));
    double b = ReadLenient(GetText(form, ID_B));
    double c = ReadLenient(GetText(form, ID_C));
    if (std::optional<double> change = ScoreChange(a, b, c)) AddMoney(form, *change);
    SetEnabled(form, ID_PLAY, false);
    double money = ReadLenient(GetText(form, ID_MONEY));
    SetText(form, ID_MESSAGE, Wide(MoneyMessage(money)));
}

void ResetClick(HWND form) {
    for (int box : kReelBoxes) LoadPictureFile(form, box, kBackPicture);
    SetEnabled(form, ID_PLAY, true);
    AddMoney(form, -kResetCost);
}

void AboutClick(HWND form) { ShowModal(FrmAbout(), form); }

void ExitClick(HWND form) { Unload(form); }

// The message line shows the message for the money after each spin.
std::vector<std::wstring> MessageTexts() {
    std::vector<std::wstring> texts;
    for (const char* message : MoneyMessages()) texts.push_back(Wide(message));
    return texts;
}

// The money as the game writes it. The start caption "000 000" gives the
// layout's room, six digits; the widest such numbers are six equal digits
// after a minus sign.
std::vector<std::wstring> MoneyTexts() {
    std::vector<std::wstring> texts;
    for (int digit = 1; digit <= 9; ++digit) texts.push_back(NumberText(-111111.0 * digit));
    return texts;
}

const FontSpec kPlayFont = {L"Comic Sans MS", 14.25, 700};
const FontSpec kResetFont = {L"Comic Sans MS", 12, 700};
const FontSpec kAboutFont = {L"Bookman Old Style", 9.75, 300};
const FontSpec kExitFont = {L"Bookman Old Style", 11.25, 600};
const FontSpec kMessageFont = {L"Bookman Old Style", 11.25, 600};
const FontSpec kLabel1Font = {L"Comic Sans MS", 8.25, 400};
const FontSpec kMoneyFont = {L"Bookman Old Style", 12, 600};

const wchar_t* const kHand = MAKEINTRESOURCEW(IDC_POINTING_HAND);

const ControlDef kControls[] = {
    {ID_PLAY, ControlKind::CommandButton, L"PLAY!", 2520, 3120, 1215, 495, &kPlayFont, 0, 0, kHand},
    {ID_RESET, ControlKind::CommandButton, L"r e s e t", 1440, 1080, 3255, 495, &kResetFont, 8,
     kDisabled, kHand},
    {ID_ABOUT, ControlKind::CommandButton, L"О программе", 4920, 3720, 1455, 495, &kAboutFont, 11,
     kSystemPointer, IDC_HELP},
    {ID_EXIT, ControlKind::CommandButton, L"Выход", 4920, 4320, 1455, 495, &kExitFont, 12, 0,
     MAKEINTRESOURCEW(IDC_LARGE_X)},
    {ID_PIC1, ControlKind::PictureBox, nullptr, 1440, 1920, 975, 855, nullptr, 4, 0, nullptr,
     IDR_BACK_PICTURE},
    {ID_PIC2, ControlKind::PictureBox, nullptr, 2640, 1920, 975, 855, nullptr, 5, 0, nullptr,
     IDR_BACK_PICTURE},
    {ID_PIC3, ControlKind::PictureBox, nullptr, 3840, 1920, 975, 855, nullptr, 6, 0, nullptr,
     IDR_BACK_PICTURE},
    {ID_A, ControlKind::TextBox, L"", 2520, 4560, 255, 285, nullptr, 1, kHidden},
    {ID_B, ControlKind::TextBox, L"", 2880, 4560, 255, 285, nullptr, 2, kHidden},
    {ID_C, ControlKind::TextBox, L"", 3240, 4560, 255, 285, nullptr, 3, kHidden},
    {ID_MESSAGE, ControlKind::Label, L"У вас пока нет денег. Нажмите  PLAY!  для начала.", 600, 360,
     5175, 375, &kMessageFont, -1, 0, nullptr, 0, 0, MessageTexts},
    {ID_SHAPE1, ControlKind::Shape, nullptr, 360, 240, 5655, 615, nullptr, -1},
    {ID_LABEL1, ControlKind::Label, L"Ваши деньги:", 1800, 4080, 1095, 255, &kLabel1Font, -1},
    {ID_MONEY, ControlKind::Label, L"000 000", 3000, 4080, 1095, 255, &kMoneyFont, -1, 0, nullptr,
     0, 0, MoneyTexts},
};

const ClickDef kClicks[] = {
    {ID_PLAY, PlayClick},
    {ID_RESET, ResetClick},
    {ID_ABOUT, AboutClick},
    {ID_EXIT, ExitClick},
};

const FormDef kForm1 = {
    L"Brevado",
    6510,
    4935,
    FormBorder::FixedSingle,
    IDI_GREEN_QUESTION,
    COLOR_ACTIVEBORDER,
    kControls,
    static_cast<int>(std::size(kControls)),
    kClicks,
    static_cast<int>(std::size(kClicks)),
    FormMouseMove,
    true,
};

} // namespace

const FormDef& Form1() { return kForm1; }

} // namespace brevado
