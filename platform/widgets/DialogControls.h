// The making of a dialog's controls from its template, one small function per control kind.
#pragma once

#include "platform/widgets/DialogTemplate.h"

#include <QRect>

#include <functional>

class QWidget;

namespace platform {

struct DialogUnits;

// Makes the control `control` describes as a child of `parent`, placed at its template position
// (converted with `units`). A push button calls `clicked` with its ID when clicked.
QWidget* MakeControl(const ControlTemplate& control, const DialogUnits& units, QWidget* parent,
                     const std::function<void(int id)>& clicked);

} // namespace platform
