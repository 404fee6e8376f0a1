// Looks at a dialog the way a user meets it: which control the Tab key reaches next, which
// control holds the focus, and which label or frame shows a text; clicks as the window system does.
#pragma once

#include "platform/Dialog.h"
#include "platform/widgets/DialogWindow.h"
#include "tests/support/WindowDriver.h"

#include <QRect>
#include <QString>

#include <vector>

// The Qt window of `dialog`.
inline platform::DialogWindow& WidgetsOf(const platform::Dialog& dialog) { return platform::DialogWindow::Of(dialog); }

// The ID among `ids` whose control is or contains `widget`; 0 when none.
int ControlIdOf(const platform::Dialog& dialog, const QWidget* widget, const std::vector<int>& ids);

// The geometry of the label or group frame showing `text`; an invalid rect when there is none.
QRect StaticGeometry(const platform::Dialog& dialog, const QString& text);

// Clicks the middle of `widget` through its top-level window, as the window system delivers a
// click: a modal window elsewhere blocks it there.
void ClickThroughItsWindow(QWidget* widget);
