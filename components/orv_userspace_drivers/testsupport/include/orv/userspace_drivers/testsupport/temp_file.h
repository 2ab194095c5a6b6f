#pragma once

#include <cstdint>
#include <string>

namespace Orv::Testing {

// A uniquely named, zero-filled regular file in the system's temporary
// directory, removed again on destruction. Stands in for a device node: the
// code under test opens it read-write and maps it shared.
//
// Throws std::system_error when the file cannot be created or sized.
class TempFile {
public:
    explicit TempFile(uint32_t byteSize);
    ~TempFile();

    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const;

private:
    std::string m_Path;
};

}  // namespace Orv::Testing
