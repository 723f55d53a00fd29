#include "StatementLocation.h"

#include "ConvertStatement.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// A directory that its owner can read and enter but not add to, as /usr/bin is to a user.
void lock(const fs::path& dir)
{
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
}

// The scene of one case: a program directory and the user's data location inside a scratch
// directory, set up by `prepare`.
struct Scene {
    fs::path programDir;
    fs::path dataDir;
};

struct LocationCase {
    std::string what;
    std::function<void(const Scene&)> prepare;
    bool besideProgram;    // where the statement is expected
    bool needsPermissions; // the case rests on permissions, which root does not feel
    std::string message;   // the conversion's error; empty when it succeeds
};

std::vector<LocationCase> LocationCases()
{
    return {
        {"program directory writable", [](const Scene&) {}, true, false, ""},
        {"program directory writable and data location present",
         [](const Scene& s) { fs::create_directories(s.dataDir); }, true, false, ""},
        {"program directory unwritable, data location present",
         [](const Scene& s) {
             fs::create_directories(s.dataDir);
             lock(s.programDir);
         },
         false, true, ""},
        {"program directory unwritable, data location and its parents missing",
         [](const Scene& s) { lock(s.programDir); }, false, true, ""},
        {"program directory unwritable, data location cannot be created",
         [](const Scene& s) {
             fs::create_directories(s.dataDir.parent_path().parent_path());
             lock(s.dataDir.parent_path().parent_path());
             lock(s.programDir);
         },
         false, true, "OFXファイルを開けません"},
        {"program directory unwritable, data location unwritable",
         [](const Scene& s) {
             fs::create_directories(s.dataDir);
             lock(s.dataDir);
             lock(s.programDir);
         },
         false, true, "OFXファイルを開けません"},
        {"program directory unwritable, data location is a file",
         [](const Scene& s) {
             fs::create_directories(s.dataDir.parent_path());
             WriteFile(s.dataDir, "not a directory");
             lock(s.programDir);
         },
         false, true, "OFXファイルを開けません"},
    };
}

void PrintTo(const LocationCase& c, std::ostream* os)
{
    *os << c.what;
}

// Gives back the owner's rights on everything below `root`, so that the scratch directory can go.
void unlockAll(const fs::path& root)
{
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (it->is_directory(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

class StatementLocationTest : public ::testing::TestWithParam<LocationCase> {};

// The whole path a window's conversion takes: choose the place, then convert there. The statement
// must land where the rule says, be handed to "open" from there, and a place that cannot be
// written must fail with the usual message and open nothing.
TEST_P(StatementLocationTest, StatementLandsWhereTheUserCanWriteOrFailsVisibly)
{
    const LocationCase& c = GetParam();
#ifdef _WIN32
    if (c.needsPermissions)
        GTEST_SKIP() << "the folder is made unwritable with Unix permission bits; on Windows a folder's "
                        "read-only attribute does not stop files being created in it";
#endif
    if (c.needsPermissions && !PermissionsHoldHere())
        return;
    TempDir scratch;
    const Scene scene{scratch / "program", scratch / "home" / ".local" / "share" / "Orvandel" / "Zumbrel"};
    fs::create_directories(scene.programDir);
    const fs::path csv = scratch / "history.csv";
    WriteFile(csv, CsvFile({DataLine("2024/01/05", "1", "振込", "", "1000", "1000")}));
    c.prepare(scene);
    const bool dataDirExisted = fs::exists(scene.dataDir);

    const fs::path statement = StatementPath(scene.programDir, scene.dataDir);
    RecordingHost host;
    ConvertStatement(csv, statement, ConvParam{"1234567"}, host);
    unlockAll(scratch.path());

    const fs::path expected = (c.besideProgram ? scene.programDir : scene.dataDir) / "Zumbrel.ofx";
    EXPECT_EQ(statement, expected);
    if (c.message.empty()) {
        EXPECT_TRUE(host.errors.empty()) << host.errors[0].text;
        EXPECT_EQ(host.opened, std::vector<fs::path>{expected});
        EXPECT_TRUE(ReadFile(expected).starts_with("OFXHEADER:100"));
    } else {
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].caption, "エラー");
        EXPECT_EQ(host.errors[0].text, c.message);
        EXPECT_TRUE(host.opened.empty());
    }
    // A portable copy leaves the user's data location alone.
    if (c.besideProgram)
        EXPECT_EQ(fs::exists(scene.dataDir), dataDirExisted);
    else
        EXPECT_FALSE(fs::exists(scene.programDir / "Zumbrel.ofx"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementLocationTest, ::testing::ValuesIn(LocationCases()),
                         [](const auto& info) { return CaseName(info.param.what); });

// A failed conversion in the data location keeps the statement written there before, whole.
TEST(StatementLocation, RefusedFileKeepsTheEarlierStatementInTheDataLocation)
{
#ifdef _WIN32
    GTEST_SKIP() << "these folders are made unwritable with Unix permission bits; on Windows a folder's "
                    "read-only attribute does not stop files being created in it";
#endif
    if (!PermissionsHoldHere())
        return;
    TempDir scratch;
    const fs::path programDir = scratch / "program";
    const fs::path dataDir = scratch / "data";
    fs::create_directories(programDir);
    fs::create_directories(dataDir);
    WriteFile(dataDir / "Zumbrel.ofx", kEarlier);
    WriteFile(scratch / "broken.csv", BankHeader() + "\r\n\"cut off\r\n");
    lock(programDir);

    RecordingHost host;
    ConvertStatement(scratch / "broken.csv", StatementPath(programDir, dataDir), ConvParam{}, host);
    unlockAll(scratch.path());

    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].text, "ファイル形式が不正です");
    EXPECT_EQ(ReadFile(dataDir / "Zumbrel.ofx"), kEarlier);
    EXPECT_EQ(FilesIn(dataDir), std::vector<std::string>{"Zumbrel.ofx"});
}

// A copy unpacked deep in the user's folders, past 260 characters, is still one the user can write
// beside: its statement stays there.
TEST(StatementLocation, DeepProgramDirectoryKeepsTheStatementBesideIt)
{
#ifdef _WIN32
    if (!LongPathsWork())
        GTEST_SKIP() << "not on this Windows: paths longer than 260 characters need LongPathsEnabled in the "
                        "registry and a program that declares itself long-path aware";
#endif
    TempDir scratch;
    fs::path programDir = scratch.path();
    for (const char part : {'a', 'b', 'c'})
        programDir /= std::string(100, part);
    fs::create_directories(programDir);

    EXPECT_EQ(StatementPath(programDir, scratch / "data"), programDir / "Zumbrel.ofx");
    EXPECT_FALSE(fs::exists(scratch / "data"));
    EXPECT_EQ(FilesIn(programDir), std::vector<std::string>{}) << "the probe of the directory is gone";
    // One by one: removing a whole tree reads folders, which the C runtime cannot past 260 characters.
    for (fs::path gone = programDir; gone != scratch.path(); gone = gone.parent_path())
        fs::remove(gone);
}

// Without a known data location the statement stays beside the program, never in the current
// directory.
TEST(StatementLocation, NoDataLocationKeepsTheStatementBesideTheProgram)
{
    TempDir scratch;
    EXPECT_EQ(StatementPath(scratch.path(), fs::path()), scratch / "Zumbrel.ofx");
    EXPECT_EQ(StatementPath(scratch / "missing", fs::path()), scratch / "missing" / "Zumbrel.ofx");
}

} // namespace
