/*
 * Looks up the message for a fatal code, and ends the process once the engine has released its
 * resources and its host, if any, has the message.
 */
#include "installer/extract/fatal.h"

#include <cstdlib>

#include "installer/extract/engine.h"
#include "installer/extract/engine_state.h"

const char* FatalErrorText(int code) {
    switch (code) {
    case kFatalWrite: return "Write error";
    case kFatalClose: return "File close error";
    case kFatalNoMemory: return "Not enough memory";
    case kFatalWrongVolume: return "The package starts in an earlier volume; open its first volume";
    default: return "";
    }
}

void FatalExit(int code, int exitStatus) {
    // std::exit does not unwind the stack, so destructors of callers' locals never run; the
    // release has to come first.
    ExtractRelease(kReleaseBuffers | kReleaseFiles);
    // Without an owner the process ends with only its exit status to tell why.
    if (Engine.Owner) Engine.Owner->TellFatal(FatalErrorText(code));
    std::exit(exitStatus);
}
