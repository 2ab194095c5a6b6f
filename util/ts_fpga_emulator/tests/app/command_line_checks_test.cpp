// Which data paths the identity check takes for a file of the command line,
// when the file does not exist yet: what opening the data path would create
// must not be what a stream later reads.
#include "command_line_checks.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "orv/cpp_utils/errors.h"
#include "orv/testsupport/case_name.h"
#include "orv/testsupport/temp_directory.h"

namespace {

using Orv::Utils::OptionPath;
using Orv::Utils::refuseOutputOverInput;

// Paths are relative to the test's directory, which holds an empty directory
// "dir" and the case's links; no other file exists.
struct DestinationCase {
    const char* name;
    std::string data;
    std::string ts;
    std::vector<std::pair<std::string, std::string>> links;  // link, then its target as written
    bool refused;
};

class RefuseOutputOverInputTest : public ::testing::TestWithParam<DestinationCase> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(m_Dir.file("dir"));
        for (const auto& [link, target] : GetParam().links) {
            std::filesystem::create_symlink(target, m_Dir.file(link));
        }
    }

    std::string at(const std::string& relative) const { return relative.empty() ? "" : m_Dir.file(relative); }

    Orv::Testing::TempDirectory m_Dir;
};

TEST_P(RefuseOutputOverInputTest, RefusesOnlyADataPathThatLeadsToTheTsFile)
{
    const DestinationCase& c = GetParam();
    const OptionPath data{"-P/--pktiodata_dev", at(c.data)};
    const std::vector<OptionPath> inputs = {{"-f/--file_uri_pair", at(c.ts)}};
    if (!c.refused) {
        EXPECT_NO_THROW(refuseOutputOverInput(data, inputs));
        return;
    }
    EXPECT_THAT([&] { refuseOutputOverInput(data, inputs); },
                ::testing::ThrowsMessage<Orv::CppUtil::InvalidArgumentError>(
                    ::testing::HasSubstr("-P/--pktiodata_dev \"" + data.path + "\" names the same file as " +
                                         "-f/--file_uri_pair \"" + inputs[0].path + "\"; writing the records")));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefuseOutputOverInputTest,
    ::testing::Values(
        DestinationCase{"SamePath", "x.ts", "x.ts", {}, true},
        DestinationCase{"DataPathNotNormalised", "dir/./../x.ts", "x.ts", {}, true},
        DestinationCase{"TsPathNotNormalised", "x.ts", "dir//../x.ts", {}, true},
        DestinationCase{"DataPathThroughLinkedDirectory", "dirlink/x.ts", "dir/x.ts", {{"dirlink", "dir"}}, true},
        DestinationCase{"TsPathThroughLinkedDirectory", "dir/x.ts", "dirlink/x.ts", {{"dirlink", "dir"}}, true},
        // Opening a dangling link to write creates the file it names.
        DestinationCase{"DataPathIsADanglingLink", "link", "x.ts", {{"link", "x.ts"}}, true},
        DestinationCase{"TsPathIsADanglingLink", "x.ts", "link", {{"link", "x.ts"}}, true},
        DestinationCase{"BothDanglingLinks", "link1", "link2", {{"link1", "x.ts"}, {"link2", "dir/../x.ts"}}, true},
        // A relative target counts from the link's directory.
        DestinationCase{"LinkInASubdirectory", "dir/link", "x.ts", {{"dir/link", "../x.ts"}}, true},
        DestinationCase{"ChainOfLinks",
                        "link1",
                        "dir/x.ts",
                        {{"link1", "link2"}, {"link2", "dirlink/x.ts"}, {"dirlink", "dir"}},
                        true},
        DestinationCase{"OtherFile", "y.ts", "x.ts", {}, false},
        DestinationCase{"DanglingLinkToOtherFile", "link", "x.ts", {{"link", "y.ts"}}, false},
        DestinationCase{"SameNameInOtherDirectory", "dir/x.ts", "x.ts", {}, false},
        // A loop cannot be opened, so nothing is created.
        DestinationCase{"LinkLoop", "loop1", "loop2", {{"loop1", "loop2"}, {"loop2", "loop1"}}, false},
        DestinationCase{"EmptyTsPath", "x.ts", "", {}, false}, DestinationCase{"BothEmpty", "", "", {}, false}),
    Orv::Testing::caseName);

}  // namespace
