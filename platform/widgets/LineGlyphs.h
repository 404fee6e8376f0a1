// Text lines as glyph runs from glyphs looked up once per character, for a list that repaints
// many short lines of its own Latin-1 text once a frame. QPainter::drawText lays out and shapes
// every line on every paint, which a list box does not do anyway (docs/PERFORMANCE.md, History).
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>

#include <array>

namespace platform {

class LineGlyphs {
public:
    // The glyphs of `font`'s own face for the Latin-1 characters.
    explicit LineGlyphs(const QFont& font);

    const QFont& Font() const { return m_font; }
    // `text` as a run from the origin on the baseline; false when a character is outside Latin-1
    // or not in the face (then draw the line with drawText, which falls back to other faces).
    bool Run(const QString& text, QGlyphRun& run) const;

private:
    QFont m_font;
    QRawFont m_face;
    std::array<quint32, 256> m_glyph{};
    std::array<qreal, 256> m_advance{};
};

} // namespace platform
