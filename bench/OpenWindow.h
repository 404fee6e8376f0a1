// The real window, created and opened on the bus QDM2600_BEX_CAN_BUS names, its worker started as
// the utility starts it; the worker is null when Open failed (the status field says why).
// `beforeOpen`, when given, runs between the two: the window shown as a user sees it before Open.
#pragma once

#include "connection/Connection.h"
#include "platform/WorkerThread.h"
#include "res/resource.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <functional>
#include <memory>

inline std::shared_ptr<platform::WorkerThread> CreateAndOpen(CQDM2600_BEX_CAN_UtilityDlg& window,
                                                             const std::function<void()>& beforeOpen = {})
{
    window.Create();
    if (beforeOpen)
        beforeOpen();
    std::shared_ptr<platform::WorkerThread> worker;
    window.ConnectionControl().SetWorkerStarter([&](std::function<void()> body) {
        return worker = Connection::StartWorkerAtRaisedPriority(std::move(body));
    });
    window.Command(IDC_BUTTON_OPEN);
    return worker;
}
