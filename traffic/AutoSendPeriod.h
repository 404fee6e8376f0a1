// The Auto Send period field: signed 32-bit decimal text, as the C library's strtol reads it.
#pragma once

#include <cstdint>
#include <string_view>

// Leading white space and one sign are accepted; conversion stops at the first non-digit; no
// digits gives 0; values beyond the 32-bit range saturate.
//   "1000" -> 1000      "250ms" -> 250       "abc", "" -> 0     " -5" -> -5     "+12" -> 12
//   "99999999999" -> 2147483647               "-99999999999" -> -2147483648
int32_t ParseAutoSendPeriod(std::string_view text);
