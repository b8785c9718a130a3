// The demo's first device list: the cameras of the fleet file fill an empty
// local list (read back through the store and with the sqlite3 program),
// once; a list with devices and a file that is not a fleet file are left
// alone.
#include "app/shell/DemoDevices.h"
#include "app/stores/DataBaseManager.h"
#include "platform/JsonNesting.h"
#include "tests/support/SqliteCli.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace {

// Seeds a device store from a fleet file and checks both the return value and the rows left
// behind. seedIfEmpty gives the number of cameras added, 0 when the list already has devices, and
// -1 with an error text when the file is refused. Each test keeps its store in a temporary folder
// of its own, and this helper puts the malformed files beside it.
std::string write(const QTemporaryDir &dir, const char *name, const std::string &text)
{
    const std::string path = dir.filePath(QString::fromLatin1(name)).toStdString();
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is used.
    std::ofstream(path) << text;
    return path;
}

TEST(DemoDevices, TheFleetsCamerasFillAnEmptyListOnce)
{
    // Declared before the store, so the folder is removed only after the store object is
    // destroyed.
    QTemporaryDir dir;
    DataBaseManager store(dir.filePath(QStringLiteral("list.sqlite")).toStdString());
    const std::string fleet = wqtest::sourceDir() + "/sim/fleet.json";
    std::string error;
    ASSERT_EQ(DemoDevices::seedIfEmpty(fleet, store, &error), 3) << error;
    const auto list = store.getAllLoginInfo();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0]->NDevID(), 10001);
    EXPECT_EQ(textOf((*list)[0]->strName), "Front door");
    EXPECT_EQ(textOf((*list)[0]->strUsername), "admin");
    EXPECT_EQ(textOf((*list)[0]->strPassword), "sim-10001");
    EXPECT_EQ((*list)[2]->NDevID(), 10003);
    // Counts the rows without the store's own reading code; the newline is part of the program's
    // output.
    EXPECT_EQ(wqtest::sqliteCli(store.dataFilePath(), "select count(*) from device_info;"), "3\n");

    // A second run, or a list the user filled: nothing added.
    EXPECT_EQ(DemoDevices::seedIfEmpty(fleet, store, &error), 0);
    EXPECT_EQ(store.getAllLoginInfo()->size(), 3u);
}

TEST(DemoDevices, WhatIsNotAFleetFileChangesNothing)
{
    QTemporaryDir dir;
    DataBaseManager store(dir.filePath(QStringLiteral("list.sqlite")).toStdString());
    // Refusal is for the whole file: in the mixed-ID case the valid 10001 must not be added
    // either. 4294967296 is 2^32, one more than 32 unsigned bits hold. In the first nesting case
    // the outer object adds a level to the kMaxJsonNesting arrays, which takes it one past the
    // bound.
    const struct {
        const char *what;
        std::string path;
    } cases[] = {
        { "missing", dir.filePath(QStringLiteral("none.json")).toStdString() },
        { "not JSON", write(dir, "a.json", "cameras: 10001") },
        { "no cameras", write(dir, "b.json", R"({"peers": []})") },
        { "an ID that is not one", write(dir, "c.json", R"({"cameras": [{"id": 10001}, {"id": "10002"}]})") },
        { "an ID of 0", write(dir, "d.json", R"({"cameras": [{"id": 0}]})") },
        { "an ID too large", write(dir, "e.json", R"({"cameras": [{"id": 4294967296}]})") },
        { "nested past the JSON bound",
            write(dir, "f.json",
                R"({"cameras": [{"id": 10001}], "peers": )" + std::string(wire::kMaxJsonNesting, '[')
                    + std::string(wire::kMaxJsonNesting, ']') + "}") },
        { "nested a million levels",
            write(dir, "g.json", R"({"cameras": [{"id": 10001}], "peers": )" + std::string(1000000, '[')) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(DemoDevices::seedIfEmpty(c.path, store, &error), -1);
        EXPECT_FALSE(error.empty());
        // The store is shared by the cases, so a row added by one would show in those after it
        // too.
        EXPECT_TRUE(store.getAllLoginInfo()->empty());
    }
}

} // namespace
