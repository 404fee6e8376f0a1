// The log widget: keeps its lines in order, paints them, and scrolls only when they do not fit.
#include "platform/widgets/LogList.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets its own list, already on screen and sized in lines of its own font, so a test
// knows at which line count scrolling must start.
class LogListTest : public ::testing::Test {
protected:
    LogListTest()
    {
        const int lineHeight = list.fontMetrics().height();
        // The frame takes its width at the top and at the bottom, hence twice.
        list.resize(300, 4 * lineHeight + 2 * list.frameWidth()); // room for exactly four lines
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    void Append(int count)
    {
        for (int i = 0; i < count; ++i)
            list.InsertString(-1, QStringLiteral("line %1").arg(list.Count()));
    }

    platform::LogList list;
};

TEST_F(LogListTest, LinesKeepTheirPositions)
{
    list.InsertString(-1, "b");
    list.InsertString(0, "a");
    list.InsertString(99, "d"); // beyond the end appends
    // The list is a, b, d here, so position 2 puts c before d.
    list.InsertString(2, "c");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Text(0), "a");
    EXPECT_EQ(list.Text(1), "b");
    EXPECT_EQ(list.Text(2), "c");
    EXPECT_EQ(list.Text(3), "d");
    EXPECT_EQ(list.Text(4), "");
    list.DeleteString(1);
    list.DeleteString(7); // ignored
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(1), "c");
    list.ResetContent();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(LogListTest, ScrollBarShowsOnlyWhenTheLinesDoNotFit)
{
    Append(4);
    // A check that nothing appeared could pass merely by coming too early, so pending events run
    // first.
    QTest::qWait(1);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());
    Append(2);
    QTRY_VERIFY(list.verticalScrollBar()->isVisible());
    EXPECT_GT(list.verticalScrollBar()->maximum(), 0);
    // Two deletions bring six lines back to the four that fit.
    list.DeleteString(0);
    list.DeleteString(0);
    QTRY_VERIFY(!list.verticalScrollBar()->isVisible());
}

TEST_F(LogListTest, PaintsItsLines)
{
    const QImage empty = list.viewport()->grab().toImage();
    list.InsertString(-1, "WWWWWWWWWW");
    const QImage oneLine = list.viewport()->grab().toImage();
    EXPECT_NE(empty, oneLine);
    // Clearing must restore the empty picture pixel for pixel, with no trace of the old line.
    list.ResetContent();
    EXPECT_EQ(list.viewport()->grab().toImage(), empty);
}

TEST_F(LogListTest, ClickSelectsALineAndTheSelectionFollowsEdits)
{
    Append(3);
    const int lineHeight = list.fontMetrics().height();
    // One and a half line heights down is the middle of the second row: with 16-pixel lines, y is
    // 24, inside 16 to 31.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, lineHeight + lineHeight / 2));
    EXPECT_EQ(list.CurrentIndex(), 1);
    list.DeleteString(0);
    EXPECT_EQ(list.CurrentIndex(), 0); // the same line, now on top
    // This removes the selected line itself. The selection is dropped, not passed on to the line
    // that moves up.
    list.DeleteString(0);
    EXPECT_EQ(list.CurrentIndex(), -1);
}

} // namespace

namespace {

// The horizontal extent of the ink in `image` (pixels unlike the top-left one): [first, last].
std::pair<int, int> InkColumns(const QImage& image)
{
    // The top-left pixel must be free of ink, as it defines the background.
    const QRgb background = image.pixel(0, 0);
    int first = image.width();
    // An image without ink gives {width, -1}, which is why the caller checks that the reference's
    // last column is not negative.
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

} // namespace

// Lines are painted from cached glyphs, not laid out by drawText: the same text takes the same
// room (a wrong advance would crowd or spread the characters).
TEST_F(LogListTest, ALineTakesTheRoomDrawTextGivesIt)
{
    const QString line = "     1  12:34:56.789  <==  ID:0x7FF  Data:01 02 03 04 05 06 07 08";
    // Text cut off at the right edge would end in the same column whatever its advances, so the
    // list is made wider.
    list.resize(900, list.height());
    list.InsertString(-1, line);
    const QImage painted = list.viewport()->grab().toImage();

    QImage reference(painted.size(), QImage::Format_ARGB32);
    reference.fill(painted.pixel(0, 0));
    {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter painter(&reference);
        painter.setFont(list.font());
        painter.setPen(list.palette().color(QPalette::Text));
        // drawText takes the baseline, so the ascent puts the top of the line at y 0; x 2 is the
        // left margin expected of the list.
        painter.drawText(QPoint(2, list.fontMetrics().ascent()), line);
    }
    const auto [paintedFirst, paintedLast] = InkColumns(painted);
    const auto [referenceFirst, referenceLast] = InkColumns(reference);
    ASSERT_GE(referenceLast, 0);
    EXPECT_NEAR(paintedFirst, referenceFirst, 1);
    // Advance errors add up towards the right end: a tenth of a pixel per character over these 65
    // characters shifts the last one by about 6 pixels, well beyond the tolerance.
    EXPECT_NEAR(paintedLast, referenceLast, 2);
}

TEST(LineGlyphs, RunsLatin1TextAndRefusesWhatItCannotDraw)
{
    const platform::LineGlyphs glyphs{QFont()};
    struct Case {
        QString text;
        bool drawn;
    };
    const Case cases[] = {
        {"ID:0x7FF Data:01 02", true},
        {QString::fromLatin1("Temp 25\xB0" "C"), true}, // a Latin-1 letter outside ASCII
        {"", true},
        {QString::fromUtf8("5 \u20AC"), false}, // outside Latin-1
    };
    for (const Case& c : cases) {
        QGlyphRun run;
        ASSERT_EQ(glyphs.Run(c.text, run), c.drawn) << c.text.toStdString();
        // A refused text has no run to check.
        if (!c.drawn)
            continue;
        const QList<QPointF> positions = run.positions();
        // One glyph per character; the empty text gives none, and the loop below does not run.
        ASSERT_EQ(positions.size(), c.text.size());
        // Strictly rising positions show that no two characters are drawn on the same spot.
        for (qsizetype i = 1; i < positions.size(); ++i)
            EXPECT_GT(positions[i].x(), positions[i - 1].x()) << c.text.toStdString() << " at " << i;
    }
}
