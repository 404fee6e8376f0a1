#include "platform/widgets/Application.h"

namespace platform {

void UsePreciseTimers()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

namespace {
int& BeforeQApplication(int& argc)
{
    UsePreciseTimers();
    return argc;
}
} // namespace

Application::Application(int& argc, char** argv) : QApplication(BeforeQApplication(argc), argv) {}

int Application::Run()
{
    InitInstance();
    return 0;
}

void Application::SetRegistryKey(const QString& key)
{
    setOrganizationName(key);
}

} // namespace platform
