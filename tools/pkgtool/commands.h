// The sub-commands of pkgtool. Each takes the arguments after its own name
// and returns the process exit status.
#pragma once

int RunExtract(int argc, char** argv);
int RunList(int argc, char** argv);
int RunTest(int argc, char** argv);
int RunCreate(int argc, char** argv);
int RunSettings(int argc, char** argv);
