// One whole conversion from file to file: what the user is shown, what is opened, and that an
// earlier statement survives every failure.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "ConvertStatement.h"
#include "TestSupport.h"
#include "Utf8Path.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Two lines whose balances agree: 1000 paid in leaves 6000, then 500 paid out leaves 5500. The
// success tests lean on this, since a break between the two would raise a warning. `eol` goes
// straight to CsvFile, so one text can be had with either line ending.
std::string ValidCsv(std::string_view eol = "\r\n")
{
    return CsvFile({DataLine("2024-06-01", "1", "振込 テスト", "", "1000", "6000"),
                    DataLine("2024-06-02", "2", "ＡＴＭ", "500", "", "5500")},
                   eol);
}

struct FailureCase {
    const char* what;
    // Compared as a whole with the text of the one error the host records, so a case names the
    // exact message and not a part of it.
    std::string message;
    // Prepares the input and output in `dir`; returns {csv, ofx}. An empty csv means "make none".
    std::function<std::pair<fs::path, fs::path>(const TempDir& dir)> prepare;
    // Set where the failure comes from permission bits; the test then ends early when
    // PermissionsHoldHere() says no.
    bool needsPermissions = false;
    // Null means the case runs on Windows too; otherwise the text is handed to SKIP_ON_WINDOWS as
    // the reason.
    const char* notOnWindows = nullptr; // why the case cannot apply there
};

// The returned output path is the one where the test body has already put the earlier statement,
// so a case built on this has to break one thing more at most.
std::pair<fs::path, fs::path> WithInput(const TempDir& dir, std::string_view bytes)
{
    WriteFile(dir / "in.csv", bytes);
    return {dir / "in.csv", dir / "Zumbrel.ofx"};
}

// The table is built when the tests are instantiated, but each `prepare` runs later inside its own
// test, on that test's fresh directory. Nothing here may therefore touch the file system outside
// the lambdas.
std::vector<FailureCase> FailureCases()
{
    return {
        {"missing input", "CSVファイルを開けません",
         [](const TempDir& dir) {
             return std::pair{dir / "missing.csv", dir / "Zumbrel.ofx"};
         }},
        {"empty path", "CSVファイルを開けません",
         [](const TempDir& dir) {
             return std::pair{fs::path(), dir / "Zumbrel.ofx"};
         }},
        {"input is a directory", "CSVファイルを開けません",
         [](const TempDir& dir) {
             // POSIX lets a directory be opened for reading and fails at the read itself. The user
             // must see the same message as for a file that is missing.
             fs::create_directory(dir / "in.csv");
             return std::pair{dir / "in.csv", dir / "Zumbrel.ofx"};
         }},
        {"unreadable input", "CSVファイルを開けません",
         [](const TempDir& dir) {
             auto paths = WithInput(dir, ValidCsv());
             // The bits go last, because WithInput has to write the file first.
             fs::permissions(paths.first, fs::perms::none);
             return paths;
         },
         true, "a file cannot be made unreadable through its permission bits (see FilesHeldOpenWithoutSharing)"},
        {"empty file", "ファイル形式が不正です", [](const TempDir& dir) { return WithInput(dir, ""); }},
        {"only a Ctrl-Z", "ファイル形式が不正です", [](const TempDir& dir) { return WithInput(dir, "\x1A"); }},
        {"not the bank's header", "ファイル形式が不正です",
         [](const TempDir& dir) { return WithInput(dir, "date,amount\r\n2024-01-01,5\r\n"); }},
        {"a bad line after good ones", "ファイル形式が不正です",
         [](const TempDir& dir) { return WithInput(dir, ValidCsv() + "\"2024\",\"1\"\r\n"); }},
        {"header only", "取引データがありません", [](const TempDir& dir) { return WithInput(dir, CsvFile({})); }},
        {"output directory missing", "OFXファイルを開けません",
         [](const TempDir& dir) {
             // Just the input path is used. The statement already in `dir` stays as a bystander,
             // and the test still checks that it is unchanged.
             auto paths = WithInput(dir, ValidCsv());
             return std::pair{paths.first, dir / "gone" / "Zumbrel.ofx"};
         }},
        {"output is a directory", "OFXファイルを開けません",
         [](const TempDir& dir) {
             auto paths = WithInput(dir, ValidCsv());
             // The test body wrote a statement under this name, and it has to go before a
             // directory can take its place.
             fs::remove(paths.second);
             fs::create_directory(paths.second);
             return paths;
         }},
        {"read-only output", "OFXファイルを開けません",
         [](const TempDir& dir) {
             auto paths = WithInput(dir, ValidCsv());
             // On POSIX, renaming a new file over this one needs write permission on the folder
             // alone, which is granted here. The case thus pins down that the statement's own
             // read-only bit is respected.
             fs::permissions(paths.second, fs::perms::owner_read);
             return paths;
         },
         true},
        {"unwritable directory and read-only statement", "OFXファイルを開けません",
         [](const TempDir& dir) {
             fs::create_directory(dir / "locked");
             WriteFile(dir / "in.csv", ValidCsv());
             // The statement must be in place before the folder loses its write bit below, or it
             // could not be created.
             WriteFile(dir / "locked" / "Zumbrel.ofx", kEarlier);
             fs::permissions(dir / "locked" / "Zumbrel.ofx", fs::perms::owner_read);
             // The execute bit stays so that paths inside the folder still resolve; without it the
             // statement could not even be found, which is another failure than the one meant.
             fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return std::pair{dir / "in.csv", dir / "locked" / "Zumbrel.ofx"};
         },
         true, "a read-only folder still takes new files"},
        // The folder refuses the temporary file: the statement is not written in its place either.
        {"unwritable directory and writable statement", "OFXファイルを開けません",
         [](const TempDir& dir) {
             fs::create_directory(dir / "locked");
             WriteFile(dir / "in.csv", ValidCsv());
             WriteFile(dir / "locked" / "Zumbrel.ofx", kEarlier);
             fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
             return std::pair{dir / "in.csv", dir / "locked" / "Zumbrel.ofx"};
         },
         true, "a read-only folder still takes new files"},
        {"full disk", "OFXファイルに書き込めません",
         [](const TempDir& dir) {
             // On Linux this device opens normally and fails each write with "no space left", so
             // the expected message is the one for writing, not the one for opening.
             return std::pair{WithInput(dir, ValidCsv()).first, fs::path("/dev/full")};
         },
         false, "there is no device that is always full"},
    };
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class ConvertFailureTest : public ::testing::TestWithParam<FailureCase> {};

// The order matters: the earlier statement is written first, `prepare` may then remove or surround
// it, and the listing is taken last, so it describes the state just before the conversion.
TEST_P(ConvertFailureTest, ShowsTheMessageOpensNothingAndKeepsTheEarlierStatement)
{
    const FailureCase& c = GetParam();
    if (c.notOnWindows != nullptr)
        SKIP_ON_WINDOWS(c.notOnWindows);
    // A process running as root is let through whatever the bits say, so the refusal these cases
    // wait for would not come.
    if (c.needsPermissions && !PermissionsHoldHere())
        return;
    TempDir dir;
    WriteFile(dir / "Zumbrel.ofx", kEarlier);
    const auto [csv, ofx] = c.prepare(dir);
    // Taken after `prepare`, so whatever the case itself created counts as expected; a file more
    // or less at the end is the conversion's doing.
    const auto before = FilesIn(dir.path());

    RecordingHost host;
    ConvertStatement(csv, ofx, ConvParam{"1234567"}, host);

    // An assertion that ends the test, since the next lines index the first error.
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].caption, "エラー");
    EXPECT_EQ(host.errors[0].text, c.message);
    EXPECT_TRUE(host.opened.empty());
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    // False for the case that put a directory under this name; there the comparison of listings at
    // the end has to suffice.
    if (fs::is_regular_file(dir / "Zumbrel.ofx")) {
        EXPECT_EQ(ReadFile(dir / "Zumbrel.ofx"), kEarlier);
    }
    if (fs::is_directory(dir / "locked")) {
        // `add` keeps the bits that are set and gives back the write bit, which deleting anything
        // inside the folder needs later.
        fs::permissions(dir / "locked", fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(ReadFile(dir / "locked" / "Zumbrel.ofx"), kEarlier);
        // A temporary file made next to the statement would show up here, inside the folder.
        EXPECT_EQ(FilesIn(dir / "locked"), std::vector<std::string>{"Zumbrel.ofx"});
    }
    EXPECT_EQ(FilesIn(dir.path()), before) << "no temporary file may be left behind";
}

// GoogleTest accepts letters, digits and underscores in these names and wants them unique, so the
// labels pass through CaseName and two cases must not share one.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return CaseName(info.param.what); });

TEST(ConvertStatementTest, SuccessReplacesTheStatementAndOpensIt)
{
    TempDir dir;
    WriteFile(dir / "in.csv", ValidCsv());
    WriteFile(dir / "Zumbrel.ofx", kEarlier);
    // Mode 0640 is chosen to be telling: a new file gets 0644 under the common umask 022, and 0600
    // from mkstemp, so either would be noticed below if the old mode were not carried over.
    fs::permissions(dir / "Zumbrel.ofx", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    RecordingHost host;
    ConvertStatement(dir / "in.csv", dir / "Zumbrel.ofx", ConvParam{"1234567"}, host);

    EXPECT_TRUE(host.errors.empty());
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], dir / "Zumbrel.ofx");
    const std::string ofx = ReadFile(dir / "Zumbrel.ofx");
    // Searching backwards from position 0 can match at the very start alone, so this is a "starts
    // with" test.
    EXPECT_EQ(ofx.rfind("OFXHEADER:100\nDATA:OFXSGML\n", 0), 0u);
    EXPECT_NE(ofx.find("<ACCTID>1234567<ACCTTYPE>"), std::string::npos);
    // The exact listing also shows that a successful run leaves no temporary file.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"Zumbrel.ofx", "in.csv"}));
#ifdef _WIN32
    // Windows knows only the read-only attribute; the statement must stay writable.
    EXPECT_NE(fs::status(dir / "Zumbrel.ofx").permissions() & fs::perms::owner_write, fs::perms::none);
#else
    // The mask drops set-user-id, set-group-id and sticky bits, leaving the nine permission bits
    // to compare.
    EXPECT_EQ(fs::status(dir / "Zumbrel.ofx").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

// `count` lines whose balances each break from the one before, from line 3 of the file on; with
// `cut`, each description is longer than a memo holds too, a second warning on the line.
std::string CsvWithBalanceGaps(int count, bool cut = false)
{
    const std::string name = cut ? std::string(300, 'a') : "a";
    std::vector<std::string> lines = {DataLine("2024-06-01", "1", "a", "", "100", "1000")};
    for (int i = 1; i <= count; ++i)
        lines.push_back(DataLine("2024-06-02", std::to_string(i + 1), name, "", "100", std::to_string(1000 + 1000 * i)));
    return CsvFile(lines);
}

// Splits at each newline and keeps empty pieces. Even an empty text gives one empty line, so
// front() and back() are valid on the result.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t from = 0; from <= text.size();) {
        // When no newline is left, find() gives npos and the minimum turns it into the text's end;
        // `from` then becomes size + 1 and the loop stops.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The window's box says the statement was written, lists at most twenty warnings, each after its
// file and line, and counts the rest in a line of its own; the hand-over comes after it.
TEST(ConvertStatementTest, TheBoxListsTwentyWarningsAndCountsTheRest)
{
    const struct {
        int gaps;
        bool cut;
        // Warnings shown one by one, without the headline and without the counting line.
        std::size_t listed;
        std::string last; // the box's last line
    } cases[] = {
        {1, false, 1,
         "in.csv, line 3: the balance 2000 is not 1100, the previous balance 1000 plus the amount paid in 100; a "
         "line may be missing or misread"},
        {20, false, 20,
         "in.csv, line 22: the balance 21000 is not 20100, the previous balance 20000 plus the amount paid in "
         "100; a line may be missing or misread"},
        {21, false, 20, "and 1 more warning"},
        {30, false, 20, "and 10 more warnings"},
        // Fifteen of each of two kinds: the box holds twenty of the thirty.
        {15, true, 20, "and 10 more warnings"},
    };
    for (const auto& c : cases) {
        // A new directory for each case, so no statement from the case before is found at the
        // output path; comparing with it would add warnings and upset the counts.
        TempDir dir;
        WriteFile(dir / "in.csv", CsvWithBalanceGaps(c.gaps, c.cut));
        RecordingHost host;
        ConvertStatement(dir / "in.csv", dir / "Zumbrel.ofx", ConvParam{}, host);

        EXPECT_TRUE(host.errors.empty());
        // However many warnings there are, the host is called once with all of them in one text.
        ASSERT_EQ(host.warnings.size(), 1u) << c.gaps;
        EXPECT_EQ(host.warnings[0].caption, "Zumbrel: check the statement");
        const std::vector<std::string> lines = LinesOf(host.warnings[0].text);
        EXPECT_EQ(lines.front(), "The statement was written. Look at these before you import it:");
        // One headline, the listed warnings, and one more line if the rest is counted: 20 gaps
        // give 21 lines, 21 gaps give 22.
        EXPECT_EQ(lines.size(), 1u + c.listed + (lines.back().starts_with("and ") ? 1 : 0)) << host.warnings[0].text;
        EXPECT_EQ(lines.back(), c.last) << c.gaps;
        // Nothing had been opened when the box was shown, so the user reads the warnings before
        // the other program gets the statement.
        EXPECT_EQ(host.openedBeforeWarnings, 0u);
        EXPECT_EQ(host.opened, std::vector<fs::path>{dir / "Zumbrel.ofx"});
    }

    // A clean file shows no box.
    TempDir dir;
    WriteFile(dir / "in.csv", ValidCsv());
    RecordingHost host;
    ConvertStatement(dir / "in.csv", dir / "Zumbrel.ofx", ConvParam{}, host);
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(host.opened, std::vector<fs::path>{dir / "Zumbrel.ofx"});
}

// The window's statement is the earlier one of its next conversion: a gap since it, or what it held
// already, goes into the box; another account's statement is none.
TEST(ConvertStatementTest, TheWindowsStatementIsComparedWithTheOneItReplaces)
{
    TempDir dir;
    // `d` is a single digit, as a zero is put before it, and serves as the line's number too. Each
    // day pays in 100, so 1100 and 1200 agree with each other, as do 1600 and 1700.
    const auto day = [](int d, int balance) {
        return DataLine("2024-06-0" + std::to_string(d), std::to_string(d), "a", "", "100", std::to_string(balance));
    };
    WriteFile(dir / "may.csv", CsvFile({day(1, 1100), day(2, 1200)}));
    WriteFile(dir / "june.csv", CsvFile({day(5, 1600), day(6, 1700)}));
    RecordingHost host;
    ConvertStatement(dir / "may.csv", dir / "Zumbrel.ofx", ConvParam{"42"}, host);
    ConvertStatement(dir / "june.csv", dir / "Zumbrel.ofx", ConvParam{"42"}, host);
    ConvertStatement(dir / "june.csv", dir / "Zumbrel.ofx", ConvParam{"42"}, host);
    ConvertStatement(dir / "june.csv", dir / "Zumbrel.ofx", ConvParam{"43"}, host);

    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(host.opened.size(), 4u);
    ASSERT_EQ(host.warnings.size(), 2u);
    EXPECT_EQ(LinesOf(host.warnings[0].text).at(1),
              "june.csv, line 2: the statement begins on 2024/06/05 from the balance 1500, but the earlier statement "
              "it replaces ended on 2024/06/02 with the balance 1200; transactions between them are missing: download "
              "that period");
    EXPECT_EQ(LinesOf(host.warnings[1].text).at(1),
              "june.csv, line 2: 2 transactions, up to 2024/06/06, were in the earlier statement already; GnuCash and "
              "KMyMoney recognise them by their id and skip them, HomeBank does not and imports them again");
}

// Several files are one conversion: one that cannot be read stops it before anything is written.
TEST(ConvertStatementTest, SeveralFilesFailAsOne)
{
    TempDir dir;
    WriteFile(dir / "in.csv", ValidCsv());
    WriteFile(dir / "Zumbrel.ofx", kEarlier);
    // Same date, number, text and balance as the first line of in.csv, but 999 paid in instead of
    // 1000. The two files contradict each other about one transaction, and that is reported as a
    // bad format.
    WriteFile(dir / "other.csv",
              CsvFile({DataLine("2024-06-01", "1", "振込 テスト", "", "999", "6000")}));
    const struct {
        // The good file comes first in both cases, so the failure arises after one input was
        // already available, and still nothing may be written.
        std::vector<fs::path> files;
        std::string message;
    } cases[] = {
        {{dir / "in.csv", dir / "missing.csv"}, "CSVファイルを開けません"},
        {{dir / "in.csv", dir / "other.csv"}, "ファイル形式が不正です"},
    };
    // The directory is shared by both cases, which works because each must leave the earlier
    // statement as it was.
    for (const auto& c : cases) {
        RecordingHost host;
        ConvertStatement(c.files, dir / "Zumbrel.ofx", ConvParam{}, host);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].text, c.message);
        EXPECT_TRUE(host.opened.empty());
        EXPECT_TRUE(host.warnings.empty());
        EXPECT_EQ(ReadFile(dir / "Zumbrel.ofx"), kEarlier);
    }
}

// Names a Windows user may type or drop: Japanese, with blanks, in a folder named the same way.
TEST(ConvertStatementTest, JapaneseNamesWithBlanksForInputOutputAndFolder)
{
    TempDir dir;
    // Built through PathFromUtf8 because on Windows a path made from a narrow string is read in
    // the system's code page, which need not be UTF-8.
    const fs::path folder = dir.path() / PathFromUtf8("明細 フォルダ ①");
    fs::create_directory(folder);
    const fs::path csv = folder / PathFromUtf8("入出金明細 2024年6月.csv");
    const fs::path ofx = folder / PathFromUtf8("取引 明細.ofx");
    WriteFile(csv, ValidCsv());
    WriteFile(dir / "in.csv", ValidCsv());

    RecordingHost host;
    // The same CSV under plain names gives the reference; the statement under Japanese names must
    // equal it byte for byte, so no file name may find its way into the content.
    ConvertStatement(dir / "in.csv", dir / "plain.ofx", ConvParam{"1"}, host);
    WriteFile(ofx, kEarlier);
    ConvertStatement(csv, ofx, ConvParam{"1"}, host);

    EXPECT_TRUE(host.errors.empty());
    ASSERT_EQ(host.opened.size(), 2u);
    EXPECT_EQ(host.opened[1], ofx);
    EXPECT_EQ(ReadFile(ofx), ReadFile(dir / "plain.ofx"));
    // Names are expected in byte order: 入 (U+5165) comes before 取 (U+53D6), just as "Zumbrel.ofx"
    // comes before "in.csv" in the other tests.
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{Utf8FromPath(csv.filename()), Utf8FromPath(ofx.filename())}));
}

// Equality of whole files also means that a statement may hold nothing that differs from run to
// run, such as the time of the conversion.
TEST(ConvertStatementTest, CrLfAndLfInputGiveIdenticalStatements)
{
    TempDir dir;
    WriteFile(dir / "crlf.csv", ValidCsv("\r\n"));
    WriteFile(dir / "lf.csv", ValidCsv("\n"));
    RecordingHost host;
    ConvertStatement(dir / "crlf.csv", dir / "crlf.ofx", ConvParam{"1"}, host);
    ConvertStatement(dir / "lf.csv", dir / "lf.ofx", ConvParam{"1"}, host);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(ReadFile(dir / "crlf.ofx"), ReadFile(dir / "lf.ofx"));
}

TEST(ConvertStatementTest, SymbolicLinkOutputReplacesTheFileItPointsTo)
{
    SKIP_ON_WINDOWS("symbolic links need a privilege an ordinary user lacks");
    TempDir dir;
    WriteFile(dir / "in.csv", ValidCsv());
    WriteFile(dir / "real.ofx", kEarlier);
    // The target is relative and is resolved from the link's own folder, not from the working
    // directory.
    fs::create_symlink("real.ofx", dir / "Zumbrel.ofx");
    RecordingHost host;
    ConvertStatement(dir / "in.csv", dir / "Zumbrel.ofx", ConvParam{"1"}, host);
    EXPECT_TRUE(host.errors.empty());
    // Renaming a new file onto the link's own name would replace the link and leave real.ofx
    // untouched; this check and the next catch that from both sides.
    EXPECT_TRUE(fs::is_symlink(dir / "Zumbrel.ofx"));
    EXPECT_NE(ReadFile(dir / "real.ofx"), kEarlier);
}

} // namespace

#ifdef _WIN32
namespace {

// HANDLE is a pointer to void, so a unique_ptr<void> with this deleter can own one and close it on
// each way out of the test.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

// Another program holding the input or the statement open without sharing it, as Excel does with a
// CSV file it shows: the conversion is refused with the usual message and nothing is lost.
TEST(ConvertStatementTest, FilesHeldOpenWithoutSharing)
{
    struct {
        const char* what;
        const char* held;
        std::string message;
    } cases[] = {
        {"input", "in.csv", "CSVファイルを開けません"},
        {"statement", "Zumbrel.ofx", "OFXファイルを開けません"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir / "in.csv", ValidCsv());
        WriteFile(dir / "Zumbrel.ofx", kEarlier);
        // The share mode 0 makes Windows refuse each further open of the file until this handle is
        // closed.
        std::unique_ptr<void, HandleCloser> held(CreateFileW((dir / c.held).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // CreateFileW reports failure by this value and not by null, so a null check would miss
        // it.
        ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
        RecordingHost host;
        ConvertStatement(dir / "in.csv", dir / "Zumbrel.ofx", ConvParam{"1"}, host);
        ASSERT_EQ(host.errors.size(), 1u) << c.what;
        EXPECT_EQ(host.errors[0].text, c.message) << c.what;
        EXPECT_TRUE(host.opened.empty());
        // The handle must go before the file is read back, as it would shut out the test's own
        // ReadFile too.
        held.reset();
        EXPECT_EQ(ReadFile(dir / "Zumbrel.ofx"), kEarlier) << c.what;
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"Zumbrel.ofx", "in.csv"})) << c.what;
    }
}

// Keeps the name of the POSIX test, so the Windows run reports it as skipped, with the reason,
// instead of lacking it.
TEST(ConvertStatementTest, DiskFillingUpPartWayKeepsTheEarlierStatement)
{
    SKIP_ON_WINDOWS("there is no limit on a file's size to stand in for a full disk");
}

TEST(ConvertStatementTest, OutputDirectoryVanishingBeforeTheWrite)
{
    SKIP_ON_WINDOWS("there are no named pipes in the file system to hold the read open");
}

} // namespace
#else
namespace {

TEST(ConvertStatementTest, FilesHeldOpenWithoutSharing)
{
    GTEST_SKIP() << "POSIX systems do not lock files against sharing; see the Windows build";
}

// Each line pays in 1000 yet shows the balance 1000, so the balances do not follow from one
// another. That is harmless to the callers, which expect an error and do not look at warnings.
std::string ManyLines(int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(DataLine("2024-06-01", std::to_string(i + 1), "振込 テスト", "", "1000", "1000"));
    return CsvFile(lines);
}

// Files may not grow beyond a limit while it lives, and the signal that would end the process is
// ignored, so writes fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // Ignored before the limit is lowered. With the signal out of the way, a write beyond the
        // limit returns an error that the program can handle.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Lowers the soft limit alone. The hard limit stays as saved, which lets an unprivileged
        // process raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The reverse order of the constructor: the limit is lifted first, while the signal is
        // still ignored.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

TEST(ConvertStatementTest, DiskFillingUpPartWayKeepsTheEarlierStatement)
{
    TempDir dir;
    // Written before the limit applies. There are enough lines for the statement to pass 64 KiB,
    // so the failure comes part way through the writing and not at the opening.
    WriteFile(dir / "in.csv", ManyLines(3000));
    WriteFile(dir / "Zumbrel.ofx", kEarlier);
    RecordingHost host;
    {
        // The inner block ends the limit right after the conversion, before results are checked or
        // reported.
        FileSizeLimit limit(64 * 1024);
        ConvertStatement(dir / "in.csv", dir / "Zumbrel.ofx", ConvParam{"1"}, host);
    }
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].caption, "エラー");
    EXPECT_EQ(host.errors[0].text, "OFXファイルに書き込めません");
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(ReadFile(dir / "Zumbrel.ofx"), kEarlier);
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"Zumbrel.ofx", "in.csv"}));
}

// The input comes through a pipe whose writer removes the output's directory before it closes, so
// the directory is gone exactly when the statement is to be written.
TEST(ConvertStatementTest, OutputDirectoryVanishingBeforeTheWrite)
{
    TempDir dir;
    fs::create_directory(dir / "out");
    WriteFile(dir / "out" / "Zumbrel.ofx", kEarlier);
    ASSERT_EQ(mkfifo((dir / "in.csv").c_str(), 0600), 0);
    const std::string csv = ManyLines(3);
    // Opening a pipe for writing waits until someone opens it for reading, so the directory cannot
    // vanish before the conversion has begun on its input.
    std::thread writer([&] {
        std::ofstream pipe(dir / "in.csv", std::ios::binary);
        pipe << csv;
        // Pushes the text into the pipe ahead of the removal. The reader sees the end of the input
        // when `pipe` is closed at the end of the lambda, which is after the directory has gone.
        pipe.flush();
        fs::remove_all(dir / "out");
    });
    RecordingHost host;
    ConvertStatement(dir / "in.csv", dir / "out" / "Zumbrel.ofx", ConvParam{"1"}, host);
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    writer.join();

    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].text, "OFXファイルを開けません");
    EXPECT_TRUE(host.opened.empty());
    // The conversion must not create the missing directory again on its own.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

} // namespace
#endif
