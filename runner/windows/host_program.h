#pragma once

#include <string>
#include <vector>

// The program's entry: attaches a console, initialises COM, starts the engine on the "data" folder with
// the command-line arguments in a "Tallowin" window and runs the message loop. Returns the exit code: 0
// after the loop ended, 1 when the window could not be created.
int runHostProgram();

// Opens a new console and binds standard output and standard error to it.
void createAndAttachConsole();

// The process's command-line arguments after the program name, as UTF-8 (an argument that cannot be
// converted is an empty entry); empty when the command line cannot be split.
std::vector<std::string> getCommandLineArguments();
