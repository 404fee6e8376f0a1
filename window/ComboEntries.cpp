/*
 * Builds the combo box lists once and finds them by control ID. The first lookup fills a static
 * table from literal texts and the two generators below; later lookups search that same table, so
 * the returned references stay valid between calls.
 */
#include "window/ComboEntries.h"

#include "adapter/BitRates.h"
#include "res/resource.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Both ends are included: Numbers(0, 8) gives nine entries, "0" to "8". Starting at 0 keeps each
// index equal to its number.
std::vector<std::string> Numbers(int first, int last)
{
    std::vector<std::string> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(std::to_string(n));
    return numbers;
}

// The rate in kbit/s, or Mbit/s from 1 Mbit/s, in six columns: "12.5  kbps", "1     Mbps". The
// inner blanks stay: the entries go into the status messages as they stand.
std::vector<std::string> BitRateEntries()
{
    std::vector<std::string> entries;
    // List order is table order, so an entry's index is its position in kBitRatesByCode; sorting
    // or skipping here would break that match.
    for (const uint32_t bitsPerSecond : kBitRatesByCode) {
        const bool mega = bitsPerSecond >= 1'000'000;
        const double rate = bitsPerSecond / (mega ? 1e6 : 1e3);
        char number[16];
        std::snprintf(number, sizeof number, "%-6g", rate);
        entries.push_back(std::string(number) + (mega ? "Mbps" : "kbps"));
    }
    return entries;
}

const std::array<ComboEntries, 9>& AllCombos()
{
    static const std::array<ComboEntries, 9> combos{{
        {IDC_COMBO_CHANNEL, {"CAN1", "CAN2"}, 0},
        {IDC_COMBO_SPEED, BitRateEntries(), 12},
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
    // Static because it is returned by reference.
    static const ComboEntries none{0, {}, -1};
    return found == combos.end() ? none : *found;
}
