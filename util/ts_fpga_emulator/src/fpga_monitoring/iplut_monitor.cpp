/*
 * Turns differences between two readings of the IP input table into events. Each check takes a
 * stable snapshot, compares it with the cached one, sends removals and additions to the consumer,
 * and then replaces the cached copy.
 */
#include "fpga_monitoring/iplut_monitor.h"

#include <string>
#include <utility>

#include "orv/cpp_utils/uri/uri.h"
#include "orv/userspace_drivers/drivers/vek/ts/diag/iplut_diag.h"

#include "fpga_monitoring/fpga_mon_event_input_ts_added.h"
#include "fpga_monitoring/fpga_mon_event_input_ts_removed.h"

namespace Orv::Utils {

IpLutMonitor::IpLutMonitor(std::shared_ptr<Orv::Drivers::IMemIf> devMem, IFPGAEventConsumer& consumer)
    : LutMonitor(std::move(devMem), consumer)
{
}

void IpLutMonitor::checkForChanges(const std::atomic<bool>& stop)
{
    // The lambda runs only for a snapshot that differs, and while m_CachedLut still holds the
    // previous entries, which reportChanges() needs for its comparison.
    applySnapshot(m_CachedLut, readLut(stop), [this](const IpLutSnapshot& snapshot) { reportChanges(snapshot); });
}

std::optional<IpLutMonitor::IpLutSnapshot> IpLutMonitor::readLut(const std::atomic<bool>& stop) const
{
    namespace Vek = Orv::Drivers::Vek;
    // The bank bit is the flag that must read the same before, between and after the two table
    // reads.
    return takeStableSnapshot<Vek::IpInEntry>(Vek::getIpLutBankBit, Vek::readIpLut, Vek::getIpLutSize(), stop);
}

namespace {

// The stream manager matches this text literally against the URIs that the
// user gave, so its form is fixed: no port part for port 0.
std::string inputUri(const Orv::Drivers::Vek::IpInEntry& entry)
{
    Orv::CppUtil::Uri uri;
    uri.setScheme("udp");
    Orv::CppUtil::Uri::Authority authority;
    authority.setHost(entry.getIpAddress().toString());
    authority.setPort(static_cast<int>(entry.getUdpPort()));
    uri.setAuthority(authority);
    return uri.toString();
}

}  // namespace

void IpLutMonitor::reportChanges(const IpLutSnapshot& snapshot)
{
    using Orv::Drivers::Vek::IpInEntry;
    forEachDifference(
        m_CachedLut.second, snapshot.second,
        [this](const IpInEntry& entry) {
            // The URI and TSIIDX come from the old entry, so the removal names the input as its
            // addition did. An entry replaced by an unequal one gives this event first, then an
            // addition with the new values.
            sendEvent(std::make_unique<FPGAMonEvent_InputTSRemoved>(inputUri(entry), entry.getTsiIdx()));
        },
        [this](const IpInEntry& entry) {
            sendEvent(std::make_unique<FPGAMonEvent_InputTSAdded>(inputUri(entry), entry.getTsiIdx()));
        });
}

}  // namespace Orv::Utils
