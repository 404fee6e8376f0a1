// The program's own texts (--help, --version, its errors) on the standard output and error it was
// given. One implementation per system (StandardStreams_win32.cpp: a program of the GUI subsystem
// has no console of its own).
#pragma once

#include <string>

// False when `text` could not be written (standard output closed, disk full), with errno saying why.
bool WriteStandardOutput(const std::string& text);
void WriteStandardError(const std::string& text);
