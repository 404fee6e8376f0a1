// A window's repaints are capped at display rate, and the last change is still painted.
#include "tests/support/DialogProbe.h"
#include "platform/widgets/PaintThrottle.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kField = 600;

// Counts the paints of one control and remembers the text it showed at the last one.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(platform::Dialog& dialog) : m_dialog(dialog) { WidgetsOf(dialog).Item(kField)->installEventFilter(this); }
    int paints = 0;
    QString lastPaintedText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            lastPaintedText = QString::fromStdString(m_dialog.ItemText(kField));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    platform::Dialog& m_dialog;
};

TEST(PaintThrottle, RapidChangesCostABoundedNumberOfPaintsAndTheLastOneIsPainted)
{
    static const platform::DialogTemplate dialogTemplate{
        901, "Paint", 120, 40, "MS Shell Dlg", 8, false, true,
        {{kField, platform::ControlKind::Edit, "", 10, 10, 100, 14}},
    };
    platform::Dialog dialog(dialogTemplate);
    dialog.Create();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&WidgetsOf(dialog)));
    QTest::qWait(100); // let the first paints settle
    PaintCounter counter(dialog);

    // A change about every millisecond for 300 ms, the window handling its events after each.
    // However slow the machine, deliveries a frame apart allow at most one paint per 16 ms.
    int changes = 0;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 300) {
        dialog.SetItemText(kField, std::to_string(++changes));
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    const qint64 elapsedMs = running.elapsed();
    const int paintsWhileChanging = counter.paints;

    EXPECT_GT(paintsWhileChanging, 0);
    EXPECT_LE(paintsWhileChanging, elapsedMs / platform::PaintThrottle::kFrame.count() + 2)
        << changes << " changes in " << elapsedMs << " ms";
    const QString finalText = QString::number(changes);
    QTRY_COMPARE_WITH_TIMEOUT(counter.lastPaintedText, finalText, 5000);
}

} // namespace
