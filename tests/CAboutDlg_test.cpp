// The About box: caption, texts, icon and OK, all at their places.
#include "window/CAboutDlg.h"

#include "tests/support/DialogProbe.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Opens the About box afresh for each test and reads its Qt widgets directly. Expected places are
// written in dialog units and turned into pixels by the box's own units. The closing tests then
// press OK, Enter or Esc and check that the box is hidden and which result it leaves.
class AboutBoxTest : public ::testing::Test {
protected:
    AboutBoxTest() { about.Create(); }
    CAboutDlg about;
};

TEST_F(AboutBoxTest, ShowsItsCaptionTextsAndIconAtTheirPlaces)
{
    const platform::DialogUnits& units = WidgetsOf(about).Units();
    EXPECT_EQ(WidgetsOf(about).windowTitle(), "About QDM2600_BEX_CAN_Utility");
    EXPECT_EQ(WidgetsOf(about).size(), QSize(units.X(194), units.Y(62)));
    EXPECT_EQ(StaticGeometry(about, "QDM2600_BEX_CAN_Utility, Version 1.0 x64"), units.ToPixels(42, 14, 141, 8));
    const QLabel* icon = nullptr;
    // The icon has no text to find it by, so it is taken to be the label that holds a pixmap.
    for (const QLabel* label : WidgetsOf(about).findChildren<QLabel*>())
        if (!label->pixmap().isNull())
            icon = label;
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pos(), QPoint(units.X(14), units.Y(14)));
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    // The second line: any text, at its place.
    int secondLines = 0;
    // Counting instead of stopping at the first match also catches two labels on the same spot; an
    // empty label does not count.
    for (const QLabel* label : WidgetsOf(about).findChildren<QLabel*>())
        if (label->geometry() == units.ToPixels(42, 26, 114, 8) && !label->text().isEmpty())
            ++secondLines;
    EXPECT_EQ(secondLines, 1);
}

TEST_F(AboutBoxTest, HasNoMinimiseBoxAndNoTaskBarButtonOfItsOwn)
{
    EXPECT_FALSE(WidgetsOf(about).windowFlags() & Qt::WindowMinimizeButtonHint);
    // windowType() leaves out the hint bits, so this compares the kind of window alone.
    EXPECT_EQ(WidgetsOf(about).windowType(), Qt::Dialog);
}

TEST_F(AboutBoxTest, OkIsTheDefaultButtonAndCloses)
{
    auto* ok = qobject_cast<QPushButton*>(WidgetsOf(about).Item(1));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), WidgetsOf(about).Units().ToPixels(137, 41, 50, 14));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(WidgetsOf(about).isVisible());
    EXPECT_EQ(WidgetsOf(about).result(), 1);
}

TEST_F(AboutBoxTest, EnterAndEscClose)
{
    for (const auto& [key, result] : {std::pair{Qt::Key_Return, 1}, std::pair{Qt::Key_Escape, 2}}) {
        // The key closes the box, so each round needs it created again; Enter must give the same
        // result as OK, 1, and Esc must give 2.
        about.Create();
        QTest::keyClick(&WidgetsOf(about), key);
        EXPECT_FALSE(WidgetsOf(about).isVisible()) << key;
        EXPECT_EQ(WidgetsOf(about).result(), result) << key;
    }
}

} // namespace
