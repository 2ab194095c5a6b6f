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
    // PIDs are 13 bits: 0 to 8191.
    static constexpr std::uint32_t PidCount = 8192;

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
    static constexpr std::uint32_t NullPid = 0x1FFF;
    static constexpr std::uint32_t Blocked = 0;
    static constexpr std::uint32_t Passed = 1;

    void setFlag(std::uint32_t pid, std::uint32_t flag);

    std::vector<std::uint32_t> m_PassFlags;
};

inline PidFilter::PidFilter()
    : PidFilter(false, false)
{
}

inline PidFilter::PidFilter(bool blockAll, bool dropNullPid)
    : m_PassFlags(PidCount, blockAll ? Blocked : Passed)
{
    if (!blockAll && dropNullPid) {
        m_PassFlags[NullPid] = Blocked;
    }
}

inline PidFilter::PidFilter(const std::vector<std::uint32_t>& pids)
    : PidFilter(true, false)
{
    addPids(pids);
}

inline void PidFilter::addPid(std::uint32_t pid)
{
    setFlag(pid, Passed);
}

inline void PidFilter::removePid(std::uint32_t pid)
{
    setFlag(pid, Blocked);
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
    return pid < PidCount && m_PassFlags[pid] == Passed;
}

inline void PidFilter::passAll(bool dropNullPid)
{
    std::fill(m_PassFlags.begin(), m_PassFlags.end(), Passed);
    if (dropNullPid) {
        m_PassFlags[NullPid] = Blocked;
    }
}

inline void PidFilter::blockAll()
{
    std::fill(m_PassFlags.begin(), m_PassFlags.end(), Blocked);
}

inline std::vector<std::uint32_t> PidFilter::getPids() const
{
    std::vector<std::uint32_t> pids;
    for (std::uint32_t pid = 0; pid < PidCount; ++pid) {
        if (m_PassFlags[pid] == Passed) {
            pids.push_back(pid);
        }
    }
    return pids;
}

inline bool PidFilter::isAllPassed() const
{
    return getPids().size() == PidCount;
}

inline bool PidFilter::isEmpty() const
{
    return getPids().empty();
}

inline void PidFilter::setFlag(std::uint32_t pid, std::uint32_t flag)
{
    if (pid < PidCount) {
        m_PassFlags[pid] = flag;
    }
}

}  // namespace Orv::Ts::Misc
