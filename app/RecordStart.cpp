/*
 * Opens the requested record and ties its closing to the termination signals; without --record
 * only the descriptors are filled.
 */
#include "app/RecordStart.h"

#include "app/ProcessSignals.h"

RecordStart StartRecord(const CommandLine& line, std::function<void(const std::string&)> printError)
{
    RecordStart start;
    if (line.record) {
        std::string error;
        // Released from its owner, so the pointer stays valid for the detached signal thread.
        start.recorder = record::TrafficRecorder::Open(*line.record, error).release();
        if (start.recorder == nullptr) {
            printError(error);
            start.failed = true;
            return start;
        }
    }
    FillClosedStandardDescriptors();
    if (record::TrafficRecorder* recorder = start.recorder) {
        // Captured by value, since the handler outlives this call.
        EndOnTerminationSignals([recorder, printError](std::chrono::steady_clock::time_point deadline) {
            recorder->Close(deadline);
            if (const std::string incomplete = recorder->Incomplete(); !incomplete.empty())
                printError(incomplete);
        });
    }
    return start;
}
