/*
 * Fetches the glyph and advance of the 256 Latin-1 characters once at construction, then lays out
 * each line by table lookup and a running sum of advances.
 */
#include "platform/widgets/LineGlyphs.h"

namespace platform {

LineGlyphs::LineGlyphs(const QFont& font) : m_font(font), m_face(QRawFont::fromFont(font))
{
    if (!m_face.isValid())
        return; // every Run refuses: lines are drawn with drawText
    QString latin1;
    for (int character = 0; character < 256; ++character)
        latin1.append(QChar(character));
    const QList<quint32> glyphs = m_face.glyphIndexesForString(latin1);
    const QList<QPointF> advances = m_face.advancesForGlyphIndexes(glyphs);
    for (qsizetype character = 0; character < glyphs.size() && character < 256; ++character) {
        m_glyph[static_cast<std::size_t>(character)] = glyphs[character];
        // value() yields a zero point past the end of the list, so a short answer gives advance 0.
        m_advance[static_cast<std::size_t>(character)] = advances.value(character).x();
    }
}

bool LineGlyphs::Run(const QString& text, QGlyphRun& run) const
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        // Index 0 is the font's missing-glyph entry; refusing here leaves `run` untouched.
        if (code > 0xFF || m_glyph[code] == 0)
            return false;
        glyphs.append(m_glyph[code]);
        // With advances 7 and 5, three characters sit at x 0, 7 and 12.
        positions.append(QPointF(x, 0));
        x += m_advance[code];
    }
    run.setRawFont(m_face);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    return true;
}

} // namespace platform
