// A file written under its unfinished name and finished whole: it gets its
// name; when that rename fails (a folder of that name, say), what was
// written is kept named partial, never removed with the object.
#include "platform/UnfinishedFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using platform::UnfinishedFile;

std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(UnfinishedFile, AFinishedFileGetsItsNameOrIsKeptPartialWhenTheRenameFails)
{
    const std::string folder = wqtest::tempHome() + "/unfinished-file";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const struct {
        const char *what;
        bool nameTaken; // a folder that is not empty has the final name
    } cases[] = { { "free name", false }, { "name taken by a folder", true } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string finalPath = folder + "/" + (c.nameTaken ? "taken" : "free") + "(10001).mp4";
        if (c.nameTaken) {
            std::filesystem::create_directories(finalPath);
            std::ofstream(finalPath + "/inside") << "x";
        }
        const std::string written = std::string("recording of ") + c.what;
        {
            UnfinishedFile file(finalPath);
            ASSERT_TRUE(file.held());
            std::ofstream(file.path(), std::ios::binary) << written;
            EXPECT_EQ(file.finish(), !c.nameTaken);
            // A writer that then names it partial (as a download does
            // after a failed finish) finds it so.
            if (c.nameTaken)
                EXPECT_TRUE(file.finishPartial());
        }
        const std::string kept = c.nameTaken ? UnfinishedFile::partialPath(finalPath) : finalPath;
        EXPECT_EQ(fileText(kept), written);
        EXPECT_FALSE(std::filesystem::exists(UnfinishedFile::unfinishedPath(finalPath)));
    }
}

} // namespace
