// The application object: our stand-in for MFC's CWinAppEx. A derived class does its work in
// InitInstance (typically running its main window modally); the program ends when it returns,
// with no message loop after it.
#pragma once

#include <QApplication>

#include <functional>
#include <memory>
#include <string>

namespace platform {

// Chooses Qt's own event dispatcher over GLib's, unless the environment already chose: Qt's times
// timers to the microsecond, GLib's rounds them to whole milliseconds, which shows as jitter in the
// periodic send. Call before the QApplication is created (Application does).
void UsePreciseTimers();

// Tasks for the event loop of the thread that made it, posted from any thread: run there soon, in
// the order posted; dropped when the queue goes first. The window thread's queue on Qt (the
// hand-off's wake-up goes through it). The tasks pass under a mutex of ours and Qt carries only a
// bare wake-up event, so the hand-over is one a race checker sees.
class EventLoopQueue : public QObject {
public:
    explicit EventLoopQueue(QObject* parent = nullptr);
    ~EventLoopQueue() override;
    void Post(std::function<void()> task);

protected:
    bool event(QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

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
