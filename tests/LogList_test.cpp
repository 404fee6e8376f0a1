// The log widget: keeps its lines in order, paints them, and scrolls only when they do not fit.
#include "platform/widgets/LogList.h"

#include <QImage>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class LogListTest : public ::testing::Test {
protected:
    LogListTest()
    {
        const int lineHeight = list.fontMetrics().height();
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
    QTest::qWait(1);
    EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());
    Append(2);
    QTRY_VERIFY(list.verticalScrollBar()->isVisible());
    EXPECT_GT(list.verticalScrollBar()->maximum(), 0);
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
    list.ResetContent();
    EXPECT_EQ(list.viewport()->grab().toImage(), empty);
}

TEST_F(LogListTest, ClickSelectsALineAndTheSelectionFollowsEdits)
{
    Append(3);
    const int lineHeight = list.fontMetrics().height();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, lineHeight + lineHeight / 2));
    EXPECT_EQ(list.CurrentIndex(), 1);
    list.DeleteString(0);
    EXPECT_EQ(list.CurrentIndex(), 0); // the same line, now on top
    list.DeleteString(0);
    EXPECT_EQ(list.CurrentIndex(), -1);
}

} // namespace
