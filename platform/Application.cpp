/*
 * Run returns 0 once InitInstance comes back and starts no event loop itself.
 */
#include "platform/Application.h"

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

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
