#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Host.h"

namespace testsupport {

// What a statement file held before a conversion: a failed conversion must leave exactly this.
inline const std::string kEarlier = "an earlier statement\n";

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
#ifndef _WIN32
    // For a test run by root: a fresh directory in /tmp that kUnprivilegedId owns, so that a program
    // run as that user can reach it (TMPDIR is root's alone).
    struct ForUnprivilegedUser {};
    explicit TempDir(ForUnprivilegedUser);
#endif
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const
    {
        return m_path;
    }
    std::filesystem::path operator/(std::string_view name) const
    {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// UTF-8 text to code page 932, as the bank writes it.
std::string Sjis(std::string_view utf8);

// The bank's header line in Shift-JIS, without a line end.
std::string BankHeader();

// One data line from eleven UTF-8 field texts, each quoted, encoded in Shift-JIS, without a line end.
std::string CsvLine(const std::vector<std::string>& fields);

// A whole file: the header, then the lines, each ended by `eol`.
std::string CsvFile(const std::vector<std::string>& lines, std::string_view eol = "\r\n");

// A typical deposit or withdrawal line; `paidOut` empty makes it a deposit.
std::string DataLine(std::string_view date, std::string_view serial, std::string_view description,
                     std::string_view paidOut, std::string_view paidIn, std::string_view balance,
                     std::string_view time = "10:20:30");

// Records what a conversion showed and opened.
class RecordingHost : public Host {
public:
    struct Error {
        std::string caption;
        std::string text;
    };
    void showError(std::string_view caption, std::string_view text) override
    {
        errors.push_back({std::string(caption), std::string(text)});
    }
    void showWarnings(std::string_view caption, std::string_view text) override
    {
        warnings.push_back({std::string(caption), std::string(text)});
        // What was handed over by the time the box was up: it must be nothing yet.
        openedBeforeWarnings = opened.size();
    }
    void handOverStatement(const std::filesystem::path& statement) override { opened.push_back(statement); }
    void openWithAssociatedApp(const std::filesystem::path& file) override { opened.push_back(file); }

    std::vector<Error> errors;
    std::vector<Error> warnings; // the boxes of what the checks found
    std::size_t openedBeforeWarnings = 0;
    std::vector<std::filesystem::path> opened;
};

// `arg` quoted for the shell, as one word.
std::string ShellQuote(std::string_view arg);

// Runs `program` with `arguments` (UTF-8) and waits for it. Its standard output and error go to the
// files `out` and `err` (created or emptied); its standard input comes from `in`, or from nothing
// when `in` is empty. Returns the exit status, or -1 when it could not start or did not exit
// normally. No shell is involved, so arguments reach the program exactly as given.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& out, const std::filesystem::path& err,
               const std::filesystem::path& in = {});

// A test name made from a case's description: letters and digits kept, anything else as '_'.
std::string CaseName(std::string_view what);

// True when file permissions are not enforced for this process (root, or Wine run by root, which
// ignores the read-only attribute), so permission cases cannot be shown here. Found by trying.
bool PermissionsIgnored();

// For a test about file permissions: true when they hold for this process, and the test goes on.
// Run by root, who does not feel them, the running test is run again instead, as the unprivileged
// user kUnprivilegedId with a home and TMPDIR of that user's own; its outcome becomes this test's,
// and the answer is false. That user runs a copy of this program, and copies of the other
// `programs` the test runs (through ProgramToRun), made in that home: the build tree may lie where
// the user cannot enter. Where that cannot be done (Wine run by root; no setpriv) the test is
// skipped, saying why, and the answer is false as well.
//   if (!PermissionsHoldHere({ZUMBREL_CONVERT}))
//       return;
bool PermissionsHoldHere(std::initializer_list<std::filesystem::path> programs = {});

// `program` as this process runs it: the program itself, or in a test that PermissionsHoldHere runs
// again as the unprivileged user, the copy made for that user.
std::filesystem::path ProgramToRun(const std::filesystem::path& program);

#ifdef _WIN32
// True under Wine, which differs from Windows in a few ways that a test has to allow for.
bool RunsUnderWine();

// True when this program may use paths longer than 260 characters: always under Wine; on Windows
// where the system allows them (LongPathsEnabled) and the program declares itself long-path aware.
bool LongPathsWork();
#endif

#ifndef _WIN32
// The user that root runs permission cases as: nobody, who owns none of the files a test makes.
inline constexpr unsigned kUnprivilegedId = 65534;

// A setting of the kernel under /proc/sys/fs (protected_symlinks, say) given `value`
// for as long as this lives, then the value it had. Only root can; set() says whether it was.
class FileSystemSetting {
public:
    FileSystemSetting(const std::string& name, const std::string& value);
    ~FileSystemSetting();
    FileSystemSetting(const FileSystemSetting&) = delete;
    FileSystemSetting& operator=(const FileSystemSetting&) = delete;
    bool set() const { return m_set; }

private:
    std::filesystem::path m_path;
    std::string m_before;
    bool m_set = false;
};

// setpriv (util-linux), which runs a program as another user; empty when it is not installed.
std::filesystem::path SetprivProgram();

// A copy of `program` in `dir`, a TempDir made ForUnprivilegedUser, which that user can run wherever
// the program itself lies.
std::filesystem::path CopyForUnprivilegedUser(const std::filesystem::path& program, const TempDir& dir);

// The arguments to SetprivProgram() that run `program` with `arguments` as kUnprivilegedId, in no
// group but that user's own.
std::vector<std::string> AsUnprivilegedUser(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments);
#endif

// The reason a test that cannot apply on Windows gives when it is skipped there.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << reason
#else
#define SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

// The names of the files in `dir`, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& dir);

} // namespace testsupport
