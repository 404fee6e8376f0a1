/*
 * Filters the top-level widget's events, passing an UpdateRequest on or swallowing it and starting
 * a timer that sends a fresh one.
 */
#include "platform/widgets/PaintThrottle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace platform {

PaintThrottle::PaintThrottle(QWidget* topLevel) : QObject(topLevel), m_topLevel(topLevel)
{
    m_heldRequest.setSingleShot(true);
    m_heldRequest.setTimerType(Qt::PreciseTimer);
    connect(&m_heldRequest, &QTimer::timeout, this, &PaintThrottle::DeliverHeldRequest);
    topLevel->installEventFilter(this);
}

bool PaintThrottle::eventFilter(QObject* watched, QEvent* event)
{
    // A request sent by DeliverHeldRequest comes through this filter too; m_delivering lets it
    // pass.
    if (watched != m_topLevel || event->type() != QEvent::UpdateRequest || m_delivering)
        return QObject::eventFilter(watched, event);
    if (m_heldRequest.isActive())
        return true; // already held: the held one repaints everything dirty
    // Before any delivery a full frame counts as elapsed, so the first request passes at once.
    const auto sinceLast = std::chrono::milliseconds(m_sinceLastDelivery.isValid() ? m_sinceLastDelivery.elapsed() : kFrame.count());
    if (sinceLast >= kFrame) {
        m_sinceLastDelivery.start();
        return false;
    }
    // After 5 ms the wait is the remaining 11.
    m_heldRequest.start(kFrame - sinceLast);
    return true;
}

void PaintThrottle::DeliverHeldRequest()
{
    m_sinceLastDelivery.start();
    m_delivering = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_topLevel, &request);
    m_delivering = false;
}

} // namespace platform
