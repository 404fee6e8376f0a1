// The program's resources besides the window templates: string table, icon, version.
#pragma once

#include "res/ResourceNames.h"

#include <QIcon>
#include <QString>

// The string table; an unknown ID gives the empty text.
QString LoadResourceString(int id);

QIcon ApplicationIcon();
