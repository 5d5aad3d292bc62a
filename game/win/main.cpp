// Brevado: a three-reel slot machine in one window.

#include <windows.h>
#include <ole2.h>

#include "game/win/forms.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // The picture objects (and their JPEG decoder) are COM objects.
    OleInitialize(nullptr);
    int code = 1;
    if (brevado::StartRuntime(instance)) code = brevado::RunMainForm(brevado::Form1());
    OleUninitialize();
    return code;
}
