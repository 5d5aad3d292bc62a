// The one instance of the engine's module-level state (engine_state.h says
// who writes and reads each piece, and for how long).
#include "installer/extract/engine_state.h"

EngineState Engine;
ArchiveReader Reader;
MaskListState MaskList;
NameList ArchiveList;
char CurrentOutputName[kMaxOutputName + 1];
uint8_t* UnpackWindow = nullptr;
