// The application object: our stand-in for MFC's CWinAppEx. A derived class does its work in
// InitInstance (typically running its main window modally); the program ends when it returns,
// with no message loop after it.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace platform {

// Chooses Qt's own event dispatcher over GLib's, unless the environment already chose: Qt's times
// timers to the microsecond, GLib's rounds them to whole milliseconds, which shows as jitter in the
// periodic send. Call before the QApplication is created (Application does).
void UsePreciseTimers();

// Control texts between the handlers' 8-bit strings and Qt: one Latin-1 byte per character, '?'
// for a character outside Latin-1.
QString FromControlText(const std::string& text);
std::string ToControlText(const QString& text);

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Runs InitInstance and returns the program's exit code.
    int Run();

protected:
    virtual void InitInstance() = 0;
    // Names where settings would be kept (the organisation). Nothing is read or written there.
    void SetRegistryKey(const QString& key);
};

} // namespace platform
