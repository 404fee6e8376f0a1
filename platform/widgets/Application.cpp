/*
 * Prepares the environment before Qt starts, and converts control texts between Latin-1 bytes and
 * QString.
 */
#include "platform/widgets/Application.h"

#include <QList>

namespace platform {

QString FromControlText(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToControlText(const QString& text)
{
    // Per character typed, whatever its UTF-16 length, as a conversion to a Latin-1 code page does.
    const QList<uint> characters = text.toUcs4();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(characters.size()));
    for (const uint character : characters)
        bytes.push_back(character <= 0xFF ? static_cast<char>(character) : '?');
    return bytes;
}

void UsePreciseTimers()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

namespace {
// Evaluated as an argument of the base-class constructor, so the variable is set before
// QApplication picks its event dispatcher; the constructor's body would be too late.
int& BeforeQApplication(int& argc)
{
    UsePreciseTimers();
    return argc;
}
} // namespace

Application::Application(int& argc, char** argv) : QApplication(BeforeQApplication(argc), argv) {}

int Application::Run()
{
    // InitInstance returns nothing, so the exit code is 0 however it ends.
    InitInstance();
    return 0;
}

void Application::SetRegistryKey(const QString& key)
{
    setOrganizationName(key);
}

} // namespace platform
