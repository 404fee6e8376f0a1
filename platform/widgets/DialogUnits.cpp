/*
 * Measures a font and scales dialog units to pixels with the result.
 */
#include "platform/widgets/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>

#include <cmath>

namespace platform {
namespace {

int MulDiv(int value, int numerator, int denominator)
{
    // Multiplying as double avoids integer overflow and keeps the fraction for rounding.
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

} // namespace

DialogUnits DialogUnits::ForFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int alphabetWidth = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Adding 26, half of 52, rounds to nearest: a width of 337 gives 6, 338 gives 7.
    return {(alphabetWidth + 26) / 52, metrics.height()};
}

int DialogUnits::X(int dlu) const { return MulDiv(dlu, baseX, 4); }
int DialogUnits::Y(int dlu) const { return MulDiv(dlu, baseY, 8); }

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    return {X(x), Y(y), X(cx), Y(cy)};
}

} // namespace platform
