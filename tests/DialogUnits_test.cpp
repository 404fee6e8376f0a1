// Dialog units to pixels, rounded the way Windows rounds them.
#include "platform/widgets/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// A horizontal unit is a quarter of baseX and a vertical unit an eighth of baseY, with halves
// rounded up. Position and size are rounded separately: with base 7, x and cx of 450 each give
// 787.5 and so 788, although the right edge at 900 units would come to 1575, not 1576.
TEST(DialogUnits, EachValueIsScaledAndRoundedToTheNearestPixel)
{
    struct Case {
        int baseX, baseY, x, y, cx, cy;
        QRect expected;
    };
    const Case cases[] = {
        {6, 13, 7, 9, 46, 150, {11, 15, 69, 244}},   // 10.5 -> 11, 14.625 -> 15, 243.75 -> 244
        {6, 13, 450, 282, 450, 282, {675, 458, 675, 458}},
        {7, 13, 450, 282, 450, 282, {788, 458, 788, 458}}, // 787.5 -> 788
        {8, 16, 1, 1, 2, 3, {2, 2, 4, 6}},
        {6, 13, 0, 0, 0, 0, {0, 0, 0, 0}},
        {5, 11, 3, 5, 5, 3, {4, 7, 6, 4}},           // 3.75 -> 4, 6.875 -> 7, 6.25 -> 6, 4.125 -> 4
    };
    for (const Case& c : cases) {
        const platform::DialogUnits units{c.baseX, c.baseY};
        EXPECT_EQ(units.ToPixels(c.x, c.y, c.cx, c.cy), c.expected) << c.baseX << "/" << c.baseY << " " << c.x;
    }
}

TEST(DialogUnits, BasesComeFromTheFontsAverageCharacterWidthAndHeight)
{
    // If this font is not installed Qt substitutes another, which does no harm because both sides
    // measure the same QFont.
    QFont font(QStringLiteral("DejaVu Sans"));
    for (int points : {8, 12, 20}) {
        font.setPointSize(points);
        const QFontMetrics metrics(font);
        const platform::DialogUnits units = platform::DialogUnits::ForFont(font);
        // A whole-number base within 0.5 of the mean width of the 52 letters is that mean rounded
        // to nearest.
        const double average = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
        EXPECT_LE(std::abs(units.baseX - average), 0.5) << points;
        EXPECT_EQ(units.baseY, metrics.height()) << points;
    }
}

} // namespace
