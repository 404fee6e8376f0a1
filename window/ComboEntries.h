// The fixed entries of the main window's combo boxes and the entry each starts on. An entry's
// index is the value the handlers pass on (channel, bit-rate code, RTR, IDE, DLC, ...).
#pragma once

#include <string>
#include <vector>

struct ComboEntries {
    int comboId;
    std::vector<std::string> entries;
    int defaultIndex;
};

// The entries of one of the nine combos (1000, 1003, 1008 to 1011, 1018 to 1020); no entries
// and default -1 for another ID.
const ComboEntries& ComboEntriesOf(int comboId);
