// Caps a top-level window's repaints at display rate. Widgets still change at once (text set,
// line appended); only painting is held back, so a flood of changes costs one paint a frame.
//
// Qt marks changed regions dirty and posts one UpdateRequest to the top-level widget, posting no
// other until that one has been handled (the backing store's sync clears the flag). The throttle
// lets an UpdateRequest through when the last one went through at least a frame ago; otherwise it
// holds it and delivers it itself when the frame is over, so the final state is always painted.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

namespace platform {

class PaintThrottle : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFrame{16}; // about 60 Hz

    // Installs itself on `topLevel` and lives as its child.
    explicit PaintThrottle(QWidget* topLevel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DeliverHeldRequest();

    QWidget* m_topLevel;
    QElapsedTimer m_sinceLastDelivery;
    QTimer m_heldRequest;
    bool m_delivering = false;
};

} // namespace platform
