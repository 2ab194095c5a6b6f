/*
 * Completes the record kept from earlier reads first, then passes whole records straight from the
 * caller's buffer and keeps what is left.
 */
#include "orv/testing/record_assembler.h"

#include <algorithm>

#include "orv/tools/pktio_record_check.h"

namespace Orv::Testing {

namespace {

constexpr std::size_t RecordSize = Orv::Tools::PktioRecordCheck::RecordSize;

}  // namespace

void RecordAssembler::add(const uint8_t* data, std::size_t size, const Records& take)
{
    if (!m_Pending.empty()) {
        const std::size_t missing = std::min(size, RecordSize - m_Pending.size());
        m_Pending.insert(m_Pending.end(), data, data + missing);
        data += missing;
        size -= missing;
        if (m_Pending.size() < RecordSize) {
            return;
        }
        take(m_Pending.data(), 1);
        m_Pending.clear();
    }
    const std::size_t records = size / RecordSize;
    if (records > 0) {
        take(data, records);
    }
    // With 100 bytes kept, 500 new ones give 92 to that record and 384 to two more; the last 24
    // are kept here.
    m_Pending.assign(data + records * RecordSize, data + size);
}

}  // namespace Orv::Testing
