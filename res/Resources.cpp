#include "res/Resources.h"

#include "res/resource.h"

#include <QtCore/qresource.h>

// The resources live in a static library: register them before anything loads from them.
static void RegisterResources() { Q_INIT_RESOURCE(QDM2600_BEX_CAN_Utility); }

namespace {
const bool resourcesRegistered = (RegisterResources(), true);
} // namespace

QString LoadResourceString(int id)
{
    switch (id) {
    case IDS_ABOUTBOX: return QStringLiteral("&About QDM2600_BEX_CAN_Utility...");
    default: return {};
    }
}

QIcon ApplicationIcon()
{
    return QIcon(QString::fromLatin1(kApplicationIconResource));
}
