#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Orv::Ts::Misc {

// One pass flag per PID, indexed by PID: looking a PID up or switching it is
// one array access, as it happens for every released packet. PIDs of 8192 and
// above do not exist in a stream; they are ignored and never pass. No lock:
// the owner guards the filter.
class PidFilter {
public:
    // Every PID passes.
    PidFilter();
    // blockAll: every PID blocked, dropNullPid then has no effect. Otherwise
    // every PID passes except the null-packet PID when dropNullPid is set.
    PidFilter(bool blockAll, bool dropNullPid);
    // Exactly the PIDs of the list pass.
    explicit PidFilter(const std::vector<std::uint32_t>& pids);

    void addPid(std::uint32_t pid);
    void removePid(std::uint32_t pid);
    void addPids(const std::vector<std::uint32_t>& pids);
    void removePids(const std::vector<std::uint32_t>& pids);
    bool isPassed(std::uint32_t pid) const;

    void passAll(bool dropNullPid);
    void blockAll();

    // The passing PIDs in ascending order.
    std::vector<std::uint32_t> getPids() const;
    bool isAllPassed() const;
    bool isEmpty() const;

    virtual ~PidFilter() = default;

private:
    static constexpr std::uint32_t PID_COUNT = 8192;
    static constexpr std::uint32_t NULL_PID = 0x1FFF;
    static constexpr std::uint32_t BLOCKED = 0;
    static constexpr std::uint32_t PASSED = 1;

    void setFlag(std::uint32_t pid, std::uint32_t flag);

    std::vector<std::uint32_t> m_PassFlags;
};

inline PidFilter::PidFilter()
    : PidFilter(false, false)
{
}

inline PidFilter::PidFilter(bool blockAll, bool dropNullPid)
    : m_PassFlags(PID_COUNT, blockAll ? BLOCKED : PASSED)
{
    if (!blockAll && dropNullPid) {
        m_PassFlags[NULL_PID] = BLOCKED;
    }
}

inline PidFilter::PidFilter(const std::vector<std::uint32_t>& pids)
    : PidFilter(true, false)
{
    addPids(pids);
}

inline void PidFilter::addPid(std::uint32_t pid)
{
    setFlag(pid, PASSED);
}

inline void PidFilter::removePid(std::uint32_t pid)
{
    setFlag(pid, BLOCKED);
}

inline void PidFilter::addPids(const std::vector<std::uint32_t>& pids)
{
    for (const std::uint32_t pid : pids) {
        addPid(pid);
    }
}

inline void PidFilter::removePids(const std::vector<std::uint32_t>& pids)
{
    for (const std::uint32_t pid : pids) {
        removePid(pid);
    }
}

inline bool PidFilter::isPassed(std::uint32_t pid) const
{
    return pid < PID_COUNT && m_PassFlags[pid] == PASSED;
}

inline void PidFilter::passAll(bool dropNullPid)
{
    std::fill(m_PassFlags.begin(), m_PassFlags.end(), PASSED);
    if (dropNullPid) {
        m_PassFlags[NULL_PID] = BLOCKED;
    }
}

inline void PidFilter::blockAll()
{
    std::fill(m_PassFlags.begin(), m_PassFlags.end(), BLOCKED);
}

inline std::vector<std::uint32_t> PidFilter::getPids() const
{
    std::vector<std::uint32_t> pids;
    for (std::uint32_t pid = 0; pid < PID_COUNT; ++pid) {
        if (m_PassFlags[pid] == PASSED) {
            pids.push_back(pid);
        }
    }
    return pids;
}

inline bool PidFilter::isAllPassed() const
{
    return getPids().size() == PID_COUNT;
}

inline bool PidFilter::isEmpty() const
{
    return getPids().empty();
}

inline void PidFilter::setFlag(std::uint32_t pid, std::uint32_t flag)
{
    if (pid < PID_COUNT) {
        m_PassFlags[pid] = flag;
    }
}

}  // namespace Orv::Ts::Misc
