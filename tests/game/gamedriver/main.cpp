// Drives Brevado.exe like a player, by window messages and input, and reads
// what the player would see: control texts, enabled states, the focus, the
// About box, the pictures on the screen and whether the texts fit.
//
//   gamedriver.exe BREVADO.EXE SCENARIO [SHOTS_DIR]
//
// Scenarios: start, keyboard, mouse, scoring, reset, about, pictures, missing, fit.
// At a screenshot point the driver prints "SHOT <name>" and waits until the
// file SHOTS_DIR\<name>.done exists (the calling script takes the picture).
// Exit status: 0 when every check held, 1 otherwise.

#include <windows.h>
#include <ole2.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/game/gamedriver/driver.h"
#include "tests/game/gamedriver/scenarios.h"

using namespace gamedriver;

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        Say(L"usage: gamedriver BREVADO.EXE SCENARIO [SHOTS_DIR]");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY); // lines end in "\n" alone
    OleInitialize(nullptr);               // pictures are drawn as the game draws them
    std::wstring exe = argv[1];
    std::wstring scenario = argv[2];
    if (argc > 3) SetShotsFolder(argv[3]);
    const std::map<std::wstring, void (*)(const std::wstring&)> scenarios = {
        {L"start", ScenarioStart},       {L"keyboard", ScenarioKeyboard}, {L"mouse", ScenarioMouse},
        {L"scoring", ScenarioScoring},   {L"reset", ScenarioReset},       {L"about", ScenarioAbout},
        {L"pictures", ScenarioPictures}, {L"missing", ScenarioMissing},   {L"fit", ScenarioTextFit},
    };
    auto it = scenarios.find(scenario);
    if (it == scenarios.end()) {
        Say(L"unknown scenario " + scenario);
        return 2;
    }
    it->second(exe);
    int failures = Failures();
    Say(failures == 0 ? L"PASS " + scenario
                      : L"FAILED " + scenario + L": " + std::to_wstring(failures) + L" checks");
    return failures == 0 ? 0 : 1;
}
