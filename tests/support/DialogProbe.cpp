/*
 * Finds controls by walking the live Qt widgets of a dialog rather than a resource layout, so the
 * answers reflect what is really on screen. The tab order walk maps each widget it passes to a
 * control ID through the ID lookup.
 */
#include "tests/support/DialogProbe.h"

#include <QGroupBox>
#include <QLabel>
#include <QWindow>
#include <QtTest/QTest>

int ControlIdOf(const platform::Dialog& dialog, const QWidget* widget, const std::vector<int>& ids)
{
    for (int id : ids) {
        const QWidget* control = WidgetsOf(dialog).Item(id);
        // A combo's inner edit is a descendant of the combo, so focus on the edit still yields the
        // combo's ID.
        if (control && (control == widget || control->isAncestorOf(widget)))
            return id;
    }
    return 0;
}

// The focus chain from the first of `ids`; a combo's inner edit counts as the combo, and only
// widgets that take Tab focus count.
std::vector<int> TabOrderIds(const platform::Dialog& dialog, const std::vector<int>& ids)
{
    std::vector<int> order;
    QWidget* start = WidgetsOf(dialog).Item(ids.front());
    QWidget* widget = start;
    do {
        const int id = (widget->focusPolicy() & Qt::TabFocus) ? ControlIdOf(dialog, widget, ids) : 0;
        // Neighbours in the chain that belong to one control collapse into one entry: a combo
        // followed by its edit adds its ID once.
        if (id != 0 && (order.empty() || order.back() != id))
            order.push_back(id);
        widget = widget->nextInFocusChain();
    } while (widget && widget != start && order.size() <= ids.size() * 2);
    return order;
}

QRect StaticGeometry(const platform::Dialog& dialog, const QString& text)
{
    for (const QLabel* label : WidgetsOf(dialog).findChildren<QLabel*>())
        if (label->text() == text)
            return label->geometry();
    for (const QGroupBox* frame : WidgetsOf(dialog).findChildren<QGroupBox*>())
        if (frame->title() == text)
            return frame->geometry();
    return {};
}

void ClickThroughItsWindow(QWidget* widget)
{
    QWidget* top = widget->window();
    // The window handle takes positions in top-level coordinates, hence the mapping of the centre.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}
