#pragma once

#include <cstdint>

#include "orv/ts_basics/tspacket.h"

namespace Orv::Utils {

// Decides when the packets that a stream reads are released. The stream
// appends each packet it reads to its buffer and offers it with bufferPacket;
// the answer n says what to do now:
//   n > 0  release the n oldest packets (never more than the buffer holds),
//   -1     drop the oldest packet unsent, without delayPacket,
//   other  release nothing.
// Before each released packet the stream calls delayPacket, which may sleep.
// After the answer to the offer with lastPacket set, no call comes again.
// Every call but interruptDelay comes from the owning stream's thread, none
// with the stream's mutex held: a delay holds back nothing but the stream,
// which leaves the device to the other streams before a delay that may wait.
class IRateAdapter {
public:
    virtual ~IRateAdapter() = default;

    // newest is valid for the call only; lastPacket: no whole packet follows.
    virtual int bufferPacket(const Orv::Ts::TSPacket& newest, bool lastPacket) = 0;
    // Capacity in packets; informative only.
    virtual uint32_t getBufferSize() = 0;
    virtual void delayPacket() = 0;
    // True when the next delayPacket may sleep. An adapter whose delays never
    // wait answers false.
    virtual bool nextDelayMayWait() const { return false; }
    // Called from the thread that stops the stream, maybe more than once:
    // ends the delay under way at once and makes every later one return at
    // once. An adapter whose delays never wait has nothing to do.
    virtual void interruptDelay() {}
};

}  // namespace Orv::Utils
