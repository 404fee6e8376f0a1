#include "platform/widgets/LogList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace platform {

LogList::LogList(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
}

QString LogList::Text(int index) const
{
    return index >= 0 && index < Count() ? m_lines.at(index) : QString();
}

void LogList::InsertString(int index, const QString& text)
{
    if (index < 0 || index > Count())
        index = Count();
    m_lines.insert(index, text);
    if (m_current >= index)
        ++m_current;
    LinesChanged();
}

void LogList::DeleteString(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_lines.removeAt(index);
    if (m_current == index)
        m_current = -1;
    else if (m_current > index)
        --m_current;
    LinesChanged();
}

void LogList::ResetContent()
{
    m_lines.clear();
    m_current = -1;
    LinesChanged();
}

int LogList::LineHeight() const { return std::max(1, fontMetrics().height()); }

int LogList::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight()); }

// The scroll bar counts lines: its value is the top line.
void LogList::LinesChanged()
{
    if (m_held)
        return;
    verticalScrollBar()->setRange(0, std::max(0, Count() - VisibleLines()));
    verticalScrollBar()->setPageStep(VisibleLines());
    viewport()->update();
}

void LogList::ShowEnd()
{
    m_held = false;
    LinesChanged();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    LinesChanged();
}

void LogList::SetCurrent(int index)
{
    // An empty list makes the upper bound -1, which leaves nothing selected.
    m_current = std::clamp(index, -1, Count() - 1);
    QScrollBar& bar = *verticalScrollBar();
    if (m_current >= 0 && m_current < bar.value())
        bar.setValue(m_current);
    else if (m_current >= bar.value() + VisibleLines())
        bar.setValue(m_current - VisibleLines() + 1);
    viewport()->update();
}

void LogList::mousePressEvent(QMouseEvent* event)
{
    const int line = verticalScrollBar()->value() + event->position().toPoint().y() / LineHeight();
    if (line < Count())
        SetCurrent(line);
}

void LogList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up: SetCurrent(std::max(0, m_current - 1)); break;
    // Steps past the end rely on the clamp in SetCurrent.
    case Qt::Key_Down: SetCurrent(m_current + 1); break;
    case Qt::Key_PageUp: SetCurrent(std::max(0, m_current - VisibleLines())); break;
    case Qt::Key_PageDown: SetCurrent(m_current + VisibleLines()); break;
    case Qt::Key_Home: SetCurrent(0); break;
    case Qt::Key_End: SetCurrent(Count() - 1); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
}

void LogList::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    if (!m_glyphs || m_glyphs->Font() != font())
        m_glyphs.emplace(font());
    QGlyphRun run;
    const int ascent = fontMetrics().ascent();
    const int lineHeight = LineHeight();
    const int first = verticalScrollBar()->value();
    const int last = std::min(Count(), first + VisibleLines() + 1);
    const int textLeft = 2;
    for (int line = first; line < last; ++line) {
        const QRect row(0, (line - first) * lineHeight, viewport()->width(), lineHeight);
        const bool selected = line == m_current;
        if (selected)
            painter.fillRect(row, palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        if (m_glyphs->Run(m_lines.at(line), run))
            painter.drawGlyphRun(QPointF(textLeft, row.top() + ascent), run);
        else
            painter.drawText(row.adjusted(textLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_lines.at(line));
    }
}

} // namespace platform
