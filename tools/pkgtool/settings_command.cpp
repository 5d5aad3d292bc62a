#include <cstdio>
#include "tools/pkgtool/commands.h"
int RunSettings(int, char**) { std::fprintf(stderr, "pkgtool settings: not built yet\n"); return 70; }
