// Entry point of the program: chooses the run mode and returns the process exit code.
#pragma once

namespace ostrella {

// Version text printed by --version.
const char* OstrellaVersion();

// Runs the program with the process arguments; returns the exit code.
int RunOstrella(int argc, char** argv);

}  // namespace ostrella
