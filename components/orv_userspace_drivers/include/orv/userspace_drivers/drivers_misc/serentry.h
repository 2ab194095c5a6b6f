#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "orv/cpp_utils/errors.h"

namespace Orv::Drivers::Misc {

// Base of the FPGA table entries: a fixed number of words of type T, and the
// conversions between them and the derived class's fields. The derived class
// fixes the word count in its constructor; it never changes. Fields live in
// the derived class; the words hold them only after serialize() or once loaded
// with setSerializedData(). Entries are values: a copy has its own words.
template <typename T> class SerilizeableEntry {
public:
    virtual ~SerilizeableEntry() = default;

    // Writes the fields into the words, every word overwritten whole.
    virtual void serialize() = 0;
    // Reads the fields from the words; true when it succeeded.
    virtual bool deserialize() = 0;
    // Sets every field to its cleared value.
    virtual void clear() = 0;

    // Loads the words of a table entry and decodes them; an entry that does not
    // decode is cleared.
    // Throws Orv::CppUtil::ParsingError, leaving the entry unchanged, when data
    // does not hold exactly the entry's word count.
    void setSerializedData(const std::vector<T>& data)
    {
        if (data.size() != m_SerializedData.size()) {
            throw Orv::CppUtil::ParsingError("Incorrect length of serialized data buffer", __FILE__, __LINE__);
        }
        // Copied in place: table readers load one entry per index, so no
        // allocation here.
        std::copy(data.begin(), data.end(), m_SerializedData.begin());
        if (!deserialize()) {
            clear();
        }
    }

    // The words as last serialized or loaded.
    const std::vector<T>& getSerializedData() const { return m_SerializedData; }

protected:
    explicit SerilizeableEntry(std::size_t wordCount)
        : m_SerializedData(wordCount, T{0})
    {
    }
    SerilizeableEntry(const SerilizeableEntry&) = default;
    SerilizeableEntry& operator=(const SerilizeableEntry&) = default;

    // The shape of every refused-value message: the text, the value, ")".
    static std::string refusedValueText(const char* textBeforeValue, unsigned long value)
    {
        return textBeforeValue + std::to_string(value) + ")";
    }
    static std::string refusedValueText(const char* textBeforeValue, const std::string& value)
    {
        return textBeforeValue + value + ")";
    }

    std::vector<T> m_SerializedData;
    // Set by construction, every setter and clear(); nothing reads or resets it.
    bool m_Modified = true;
};

}  // namespace Orv::Drivers::Misc
