// The list box of a dialog: a bordered list of text lines with a vertical scroll bar when they
// do not all fit. It keeps the lines and paints them itself, one line per font height, so a
// change costs a string operation and a repaint request, with no item layout; while its repaint
// is held, only the string operation.
#pragma once

#include "platform/widgets/LineGlyphs.h"

#include <QAbstractScrollArea>
#include <QStringList>

#include <optional>

namespace platform {

class LogList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogList(QWidget* parent = nullptr);

    int Count() const { return static_cast<int>(m_lines.size()); }
    QString Text(int index) const; // empty for an index out of range
    void InsertString(int index, const QString& text); // index -1 (or beyond the end) appends
    void DeleteString(int index);                       // ignores an index out of range
    void ResetContent();
    int CurrentIndex() const { return m_current; }       // the line the user selected, -1 none

    // Changes from now on wait for ShowEnd, which scrolls the last line into view and repaints.
    void HoldRepaint() { m_held = true; }
    void ShowEnd();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int LineHeight() const;
    int VisibleLines() const;
    void LinesChanged();
    void SetCurrent(int index);

    QStringList m_lines;
    int m_current = -1;
    bool m_held = false; // changes wait for ShowEnd
    std::optional<LineGlyphs> m_glyphs; // of the font last painted with
};

} // namespace platform
