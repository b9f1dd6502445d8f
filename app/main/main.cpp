/*
 * Starts the program, then runs its message loop to the end.
 */
#include "app/main/ProgramEntry.h"

int main(int argc, char** argv) {
    return kx::app::RunProgram(kx::app::StartProgram(argc, argv));
}
