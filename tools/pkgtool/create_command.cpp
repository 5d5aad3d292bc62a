#include <cstdio>
#include "tools/pkgtool/commands.h"
int RunCreate(int, char**) { std::fprintf(stderr, "pkgtool create: not built yet\n"); return 70; }
