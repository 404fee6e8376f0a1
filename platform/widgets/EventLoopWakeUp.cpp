#include "platform/widgets/EventLoopWakeUp.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {
namespace {

// A write to the eventfd is the whole wake-up: its reader, the event loop, runs the handler.
class EventLoopWakeUp final : public WindowWakeUp {
public:
    explicit EventLoopWakeUp(std::function<void()> handler)
        : m_handler(std::move(handler)), m_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (m_descriptor < 0)
            throw std::runtime_error("no eventfd for the window thread's wake-up");
        m_notifier.emplace(m_descriptor, QSocketNotifier::Read);
        QObject::connect(&*m_notifier, &QSocketNotifier::activated, [this] {
            uint64_t wakes = 0;
            if (read(m_descriptor, &wakes, sizeof wakes) == sizeof wakes)
                m_handler();
        });
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_handler(); });
    }

    ~EventLoopWakeUp() override
    {
        m_notifier.reset();
        close(m_descriptor);
    }

    void Wake() override
    {
        const uint64_t one = 1;
        // Fails only when the counter is about to overflow, and then a wake-up is pending anyway.
        while (write(m_descriptor, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void WakeAfter(std::chrono::milliseconds delay) override { m_timer.start(delay); }

private:
    const std::function<void()> m_handler;
    const int m_descriptor;
    std::optional<QSocketNotifier> m_notifier;
    QTimer m_timer;
};

} // namespace

std::unique_ptr<WindowWakeUp> MakeEventLoopWakeUp(std::function<void()> handler)
{
    return std::make_unique<EventLoopWakeUp>(std::move(handler));
}

} // namespace platform
