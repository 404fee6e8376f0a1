// The window templates: the main window (102) and the About box (100).
#pragma once

#include "platform/widgets/DialogTemplate.h"

const platform::DialogTemplate& MainWindowTemplate();
const platform::DialogTemplate& AboutBoxTemplate();
