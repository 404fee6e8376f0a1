// Dialog units, the way Windows converts them: one horizontal unit is a quarter of the dialog
// font's average character width, one vertical unit an eighth of its height.
#pragma once

#include <QRect>

class QFont;

namespace platform {

struct DialogUnits {
    int baseX; // average character width: width of "A".."Z" "a".."z" / 52, rounded
    int baseY; // character height

    static DialogUnits ForFont(const QFont& font);

    // Each value is converted on its own, rounded to the nearest pixel (half away from zero):
    //   baseX 6, baseY 13: x 7 -> 11, cx 46 -> 69, y 9 -> 15, cy 150 -> 244
    int X(int dlu) const;
    int Y(int dlu) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;
};

} // namespace platform
