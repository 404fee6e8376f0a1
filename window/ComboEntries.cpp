#include "window/ComboEntries.h"

#include "res/resource.h"

#include <algorithm>
#include <array>

namespace {

QStringList Numbers(int first, int last)
{
    QStringList numbers;
    for (int n = first; n <= last; ++n)
        numbers << QString::number(n);
    return numbers;
}

// Bit-rate entries keep their inner blanks: they go into the status messages as they stand.
const std::array<ComboEntries, 9>& AllCombos()
{
    static const std::array<ComboEntries, 9> combos{{
        {IDC_COMBO_CHANNEL, {"CAN1", "CAN2"}, 0},
        {IDC_COMBO_SPEED,
         {"12.5  kbps", "16    kbps", "20    kbps", "25    kbps", "31.25 kbps", "40    kbps", "50    kbps",
          "62.5  kbps", "80    kbps", "100   kbps", "125   kbps", "200   kbps", "250   kbps", "400   kbps",
          "500   kbps", "1     Mbps"},
         12},
        {IDC_COMBO_FILTER_NUMBER, Numbers(0, 13), 0},
        {IDC_COMBO_FILTER_RTR, {"Data", "Remote"}, 0},
        {IDC_COMBO_FILTER_IDE, {"Standard", "Extended"}, 1},
        {IDC_COMBO_FILTER_ACTIVATION, {"Disable", "Enable"}, 1},
        {IDC_COMBO_MESSAGE_IDE, {"Standard (11bit ID)", "Extended (29bit ID)"}, 0},
        {IDC_COMBO_MESSAGE_RTR, {"Data", "Remote"}, 0},
        {IDC_COMBO_MESSAGE_DLC, Numbers(0, 8), 8},
    }};
    return combos;
}

} // namespace

const ComboEntries& ComboEntriesOf(int comboId)
{
    const auto& combos = AllCombos();
    const auto found = std::find_if(combos.begin(), combos.end(),
                                    [comboId](const ComboEntries& combo) { return combo.comboId == comboId; });
    static const ComboEntries none{0, {}, -1};
    return found == combos.end() ? none : *found;
}
