// The receive workers a main window starts, kept so that a test waits for each to end once its
// window has gone: no worker of one test runs on into the next.
#pragma once

#include "platform/WorkerThread.h"

#include <memory>
#include <vector>

class CQDM2600_BEX_CAN_UtilityDlg;

using Workers = std::vector<std::shared_ptr<platform::WorkerThread>>;

// From now on each Open of `window` starts its worker as always and appends it to `workers`.
void KeepWorkers(CQDM2600_BEX_CAN_UtilityDlg& window, Workers& workers);
// Expects every worker in `workers` to end within a generous time: for after the window is gone
// (and whatever the workers wait in has let them go).
void ExpectWorkersEnd(const Workers& workers);
