// Every frame the library hands out to the window's worker, counted and checked for gaps in the
// generated sequence numbers, on the worker's side of the library.
#pragma once

#include "adapter/AdapterApi.h"
#include "adapterlib/sim/GeneratedSequence.h"

#include <atomic>
#include <cstdint>

struct LibraryTap {
    static inline std::atomic<uint64_t> frames{0}, firstSequence{0}, lastSequence{0}, lost{0};

    static void Reset()
    {
        frames = 0;
        firstSequence = 0;
        lastSequence = 0;
        lost = 0;
    }

    static int Receive(CAN_Message* message)
    {
        const int result = CAN_Receive_Block(message);
        if (result == 1) {
            const uint64_t sequence = generatedSequenceOf(*message);
            if (frames == 0)
                firstSequence = sequence;
            else if (sequence > lastSequence + 1)
                lost += sequence - lastSequence - 1;
            lastSequence = sequence;
            ++frames;
        }
        return result;
    }
};

inline const AdapterApi& TappedApi()
{
    static const AdapterApi api = [] {
        AdapterApi tapped = LinkedAdapterApi();
        tapped.Receive_Block = LibraryTap::Receive;
        return tapped;
    }();
    return api;
}

