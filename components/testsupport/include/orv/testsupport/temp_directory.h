#pragma once

#include <string>

namespace Orv::Testing {

// A fresh directory under TMPDIR (or /tmp) that is removed with everything in
// it when the object goes. Tests put their device, data and TS files here.
class TempDirectory {
public:
    // Throws Orv::CppUtil::IOError when the directory cannot be made.
    TempDirectory();
    ~TempDirectory();

    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return m_Path; }
    // The path of a file of that name in the directory; nothing is created.
    std::string file(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

}  // namespace Orv::Testing
