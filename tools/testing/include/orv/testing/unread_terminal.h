#pragma once

#include <string>

namespace Orv::Testing {

// A pseudo-terminal whose other end nobody reads: a device that takes a
// little more than 16 KiB of records, in pieces that need not end on a
// record, and then no more. Raw, so that what it takes it passes unchanged.
// Throws std::system_error when none can be had.
class UnreadTerminal {
public:
    UnreadTerminal();
    ~UnreadTerminal();
    UnreadTerminal(const UnreadTerminal&) = delete;
    UnreadTerminal& operator=(const UnreadTerminal&) = delete;

    // The device to write to.
    const std::string& path() const { return m_Path; }
    // True once it takes nothing more; wakes its writers first.
    bool isFull() const;

private:
    int m_Master;
    int m_Terminal;  // our own writer's end, to ask for room
    std::string m_Path;
};

}  // namespace Orv::Testing
