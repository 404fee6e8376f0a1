// The texts the log gives a send result other than 1: one table for the line format's test and
// the Send button's.
#pragma once

struct SendFailure {
    int result;
    const char* text;
};

inline constexpr SendFailure kSendFailures[] = {
    {0, "Transmit Fail!!!"},        {2, "Transmit Pending!!!"},   {3, "Transmit Buffer full!!!"},
    {7, "Can't send message!!!"},   {-1, "Can't send message!!!"},
};
