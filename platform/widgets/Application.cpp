#include "platform/widgets/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>

#include <deque>
#include <mutex>

namespace platform {

namespace {
QEvent::Type TasksPostedEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
} // namespace

struct EventLoopQueue::Private {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool wakePosted = false;
};

EventLoopQueue::EventLoopQueue(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

EventLoopQueue::~EventLoopQueue() = default;

void EventLoopQueue::Post(std::function<void()> task)
{
    std::lock_guard lock(d->mutex);
    d->tasks.push_back(std::move(task));
    if (d->wakePosted)
        return;
    d->wakePosted = true;
    QCoreApplication::postEvent(this, new QEvent(TasksPostedEvent()));
}

bool EventLoopQueue::event(QEvent* event)
{
    if (event->type() != TasksPostedEvent())
        return QObject::event(event);
    std::deque<std::function<void()>> due;
    {
        std::lock_guard lock(d->mutex);
        due.swap(d->tasks);
        d->wakePosted = false;
    }
    for (const std::function<void()>& task : due)
        task();
    return true;
}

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
