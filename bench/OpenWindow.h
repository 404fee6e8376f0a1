// The real window, created and opened on the bus QDM2600_BEX_CAN_BUS names, its worker started as
// the utility starts it; the worker is null when Open failed (the status field says why).
#pragma once

#include "connection/Connection.h"
#include "platform/WorkerThread.h"
#include "res/resource.h"
#include "window/CQDM2600_BEX_CAN_UtilityDlg.h"

#include <functional>
#include <memory>

inline std::shared_ptr<platform::WorkerThread> CreateAndOpen(CQDM2600_BEX_CAN_UtilityDlg& window)
{
    window.Create();
    std::shared_ptr<platform::WorkerThread> worker;
    window.ConnectionControl().SetWorkerStarter([&](std::function<void()> body) {
        return worker = Connection::StartWorkerAtRaisedPriority(std::move(body));
    });
    window.Command(IDC_BUTTON_OPEN);
    return worker;
}
