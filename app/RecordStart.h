// The traffic record --record asks for, started as the program starts, the same on every system.
#pragma once

#include "app/CommandLine.h"
#include "record/TrafficRecorder.h"

#include <functional>
#include <string>

struct RecordStart {
    record::TrafficRecorder* recorder = nullptr; // none asked for, or it failed
    bool failed = false;                         // asked for and not writable: the program ends
};

// Opens the record first, before anything opens a file ("-" is descriptor 1 as the program was
// started with), fills closed standard descriptors and leaves the termination signals to closing
// the record, which app/ then hands to the window. Call before any other thread starts. The record lives until the process
// ends (never deleted): a receive worker may still be recording while the program exits.
// `printError` gets the reason it cannot be written, or what a signal left unwritten.
RecordStart StartRecord(const CommandLine& line, std::function<void(const std::string&)> printError);
