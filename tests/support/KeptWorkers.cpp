/*
 * Wraps a window's worker starter so that the test shares ownership of each worker and can wait
 * for its end.
 */
#include "tests/support/KeptWorkers.h"

#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <gtest/gtest.h>

#include <chrono>

void KeepWorkers(CQDM2600_BEX_CAN_UtilityDlg& window, Workers& workers)
{
    // Holds the list by reference, so the list must outlive the window's last worker start.
    window.ConnectionControl().SetWorkerStarter([&workers](std::function<void()> body) {
        auto worker = Connection::StartWorkerAtRaisedPriority(std::move(body));
        workers.push_back(worker);
        return worker;
    });
}

void ExpectWorkersEnd(const Workers& workers)
{
    for (const auto& worker : workers)
        EXPECT_TRUE(worker->WaitForEnd(std::chrono::seconds(20))) << "a worker outlived its window";
}
