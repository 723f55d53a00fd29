// The parts of the test support that differ on POSIX systems.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

std::string Sjis(std::string_view utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string in(utf8);
    // Two output bytes for each input byte is more than enough: ASCII goes from one byte to one, a
    // kanji typically from three to two. The conversion therefore never stops for lack of room.
    std::string out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        throw std::runtime_error("not encodable in CP932: " + std::string(utf8));
    // outLeft counts the unused tail. For "A" the buffer has 6 bytes, 5 are left over, and the
    // string shrinks to 1.
    out.resize(out.size() - outLeft);
    return out;
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& out, const std::filesystem::path& err, const std::filesystem::path& in)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens take place in the child, so this process keeps its own standard streams.
    posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // `words` owns the text that argv points into. It must be complete before the first pointer is
    // taken, because growing the vector could move the strings.
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn takes a path and does not search PATH, unlike posix_spawnp.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid)
        return -1;
    // A program ended by a signal has no exit status and gives -1, which cannot be confused with a
    // real status, as those run from 0 to 255.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

namespace {

namespace fs = std::filesystem;

// Set in the environment of a test run again as the unprivileged user.
constexpr const char* kRerunVariable = "ZUMBREL_TEST_RERUN_UNPRIVILEGED";
// In a test run again as the unprivileged user: the folder of the copies of the programs it runs.
constexpr const char* kCopiesVariable = "ZUMBREL_TEST_PROGRAM_COPIES";

// GTEST_SKIP contains a return, which here leaves only the lambda. The skip is recorded but the
// test body runs on, so whoever calls this must still get the test to return.
void Skip(const std::string& why)
{
    [&] { GTEST_SKIP() << why; }();
}

// The environment of this process, with the home, the XDG directories and TMPDIR moved to `home`.
std::vector<std::string> EnvironmentWithHome(const fs::path& home)
{
    // The '=' is part of each prefix, so "HOME=" matches HOME but not a variable such as HOMEPAGE.
    // Old entries are dropped rather than followed by a second one, since a lookup could find the
    // old value first.
    static const char* const kMoved[] = {"HOME=",           "TMPDIR=",         "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                                         "XDG_CACHE_HOME=", "XDG_STATE_HOME=", "XDG_RUNTIME_DIR="};
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry = *variable;
        const bool moved = std::any_of(std::begin(kMoved), std::end(kMoved),
                                       [&](const char* name) { return entry.starts_with(name); });
        if (!moved)
            environment.emplace_back(entry);
    }
    // The folders are made by root here, so GiveToUnprivilegedUser has to run on `home` after this
    // call.
    for (const char* name : {"config", "data", "cache", "state", "runtime", "tmp"})
        fs::create_directories(home / name);
    environment.push_back("HOME=" + home.string());
    environment.push_back("TMPDIR=" + (home / "tmp").string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    environment.push_back("XDG_STATE_HOME=" + (home / "state").string());
    environment.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
    // The marker by which PermissionsHoldHere recognises the second run and does not start a
    // third.
    environment.push_back(std::string(kRerunVariable) + "=1");
    return environment;
}

// The pointers borrow from `words`, which must outlive them and stay unchanged. The closing null
// is how posix_spawn finds the end of an argument list or environment.
std::vector<char*> Pointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Gives everything below `dir`, which root made, to the unprivileged user.
void GiveToUnprivilegedUser(const fs::path& dir)
{
    if (chown(dir.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        throw std::runtime_error("cannot give " + dir.string() + " away: " + std::strerror(errno));
    // The iterator does not enter linked directories, and lchown changes a link itself, so nothing
    // outside `dir` changes owner through a symbolic link.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
            throw std::runtime_error("cannot give " + entry.path().string() + " away: " + std::strerror(errno));
    }
}

// Copies `program` into `folder`, keeping its name and mode; gives the copy's path.
fs::path CopyProgram(const fs::path& program, const fs::path& folder)
{
    // Only the file name is kept, and ProgramToRun looks copies up by it. Two programs with the
    // same name in different folders would overwrite each other here.
    const fs::path copy = folder / program.filename();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::status(program).permissions());
    return copy;
}

} // namespace

fs::path ProgramToRun(const fs::path& program)
{
    // The variable is set only for the second run, so in an ordinary run the path comes back
    // unchanged. A program that was not copied also falls back to its own path.
    const char* copies = std::getenv(kCopiesVariable);
    if (copies == nullptr)
        return program;
    const fs::path copy = fs::path(copies) / program.filename();
    std::error_code ec;
    return fs::exists(copy, ec) ? copy : program;
}

fs::path CopyForUnprivilegedUser(const fs::path& program, const TempDir& dir)
{
    return CopyProgram(program, dir.path());
}

TempDir::TempDir(ForUnprivilegedUser)
{
    // mkdtemp replaces the six X's in place, so the pattern must be writable and afterwards holds
    // the real name. The directory is created with mode 0700 for root, hence the change of owner
    // below.
    std::string pattern = "/tmp/zumbrel-unprivileged.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a directory in /tmp: " + std::string(std::strerror(errno)));
    m_path = pattern;
    GiveToUnprivilegedUser(m_path);
}

FileSystemSetting::FileSystemSetting(const std::string& name, const std::string& value)
    : m_path(fs::path("/proc/sys/fs") / name)
{
    std::error_code ec;
    if (!fs::exists(m_path, ec))
        return;
    // The old value has to be read before the file is opened for writing; the destructor writes it
    // back.
    m_before = ReadFile(m_path);
    std::FILE* file = std::fopen(m_path.c_str(), "w");
    if (file == nullptr)
        return;
    const bool written = std::fputs(value.c_str(), file) >= 0;
    // fputs may only fill the buffer, so a value the kernel refuses can show up as late as fclose.
    // Both results count, and fclose stands first so that the file is closed even after a failed
    // write.
    m_set = std::fclose(file) == 0 && written;
}

FileSystemSetting::~FileSystemSetting()
{
    // When the setting was not changed there is nothing to put back.
    if (!m_set)
        return;
    if (std::FILE* file = std::fopen(m_path.c_str(), "w")) {
        std::fputs(m_before.c_str(), file);
        std::fclose(file);
    }
}

fs::path SetprivProgram()
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        // Without a further colon, find gives npos, which min turns into the length of the rest.
        // For "/usr/bin:/bin", end is 8 and 9 characters go; then end is 4, and the min below
        // removes 4 rather than 5, leaving the view empty and ending the loop.
        const std::size_t end = std::min(dirs.find(':'), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(0, end)) / "setpriv";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        dirs.remove_prefix(std::min(end + 1, dirs.size()));
    }
    return {};
}

std::vector<std::string> AsUnprivilegedUser(const fs::path& program, const std::vector<std::string>& arguments)
{
    const std::string id = std::to_string(kUnprivilegedId);
    // "--" ends setpriv's own options, so arguments such as --gtest_filter reach the program
    // instead.
    std::vector<std::string> words{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool PermissionsHoldHere(std::initializer_list<fs::path> programs)
{
    if (!PermissionsIgnored())
        return true;
    // The second run lands here if permissions still do not bind it. Failing at this point keeps
    // it from starting yet another run.
    if (std::getenv(kRerunVariable) != nullptr) {
        ADD_FAILURE() << "file permissions are still ignored for user " << getuid() << ", who is not root";
        return false;
    }
    if (geteuid() != 0) {
        Skip("file permissions are ignored here although the test does not run as root");
        return false;
    }
    const fs::path setpriv = SetprivProgram();
    if (setpriv.empty()) {
        Skip("running as root, which ignores file permissions, and setpriv (util-linux) is missing to run "
             "the test as an unprivileged user: install it or run the tests as an ordinary user");
        return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Removed when this function returns, whichever way it does, so the report has to be read
    // before then.
    TempDir home{TempDir::ForUnprivilegedUser{}};
    const fs::path report = home / "report.json";
    // The build tree may lie where that user cannot enter (root's own home, mode 0700): the user runs
    // copies of this program and of the others the test runs, in a folder of the user's own.
    const fs::path copies = home / "programs";
    fs::create_directory(copies);
    // The link names the running executable whatever the current directory or argv[0] is.
    const fs::path self = CopyProgram(fs::read_symlink("/proc/self/exe"), copies);
    for (const fs::path& program : programs)
        CopyProgram(program, copies);
    std::vector<std::string> words{setpriv.string()};
    const std::vector<std::string> rerun =
        AsUnprivilegedUser(self, {"--gtest_filter=" + name, "--gtest_output=json:" + report.string()});
    words.insert(words.end(), rerun.begin(), rerun.end());
    std::vector<std::string> environment = EnvironmentWithHome(home.path());
    environment.push_back(std::string(kCopiesVariable) + "=" + copies.string());
    // Comes after the folders and copies are made, as it changes only what exists by now, and
    // before the spawn, as the other user needs access from the start.
    GiveToUnprivilegedUser(home.path());

    // The child writes to the same standard output, so text still buffered here would otherwise
    // appear after the child's.
    std::fflush(nullptr);
    pid_t pid = 0;
    int raw = 0;
    // The temporary vectors from Pointers live to the end of the whole condition, which covers the
    // spawn. waitpid is reached only when the spawn succeeded and pid is valid.
    if (posix_spawn(&pid, setpriv.c_str(), nullptr, nullptr, Pointers(words).data(), Pointers(environment).data()) !=
            0 ||
        waitpid(pid, &raw, 0) != pid) {
        ADD_FAILURE() << "cannot start " << setpriv;
        return false;
    }
    std::error_code ec;
    // A failure of setpriv also ends in a nonzero status, so the status alone cannot tell it from
    // a failed test. The report, which googletest writes at the end of a run, can.
    if (!fs::exists(report, ec)) {
        Skip("running as root, which ignores file permissions, and the test could not run again as user " +
             std::to_string(kUnprivilegedId) + " (see above): the build tree must be readable by that user");
        return false;
    }
    const std::string outcome = ReadFile(report);
    // A skipped test exits with 0 just like a passed one, so only the report's text separates the
    // two. The search depends on the exact spacing of googletest's JSON.
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0)
        ADD_FAILURE() << "failed when run as user " << kUnprivilegedId << " (its output is above)";
    else if (outcome.find("\"result\": \"SKIPPED\"") != std::string::npos)
        Skip("skipped when run as user " + std::to_string(kUnprivilegedId) + " too (see above)");
    else
        std::printf("Passed when run as user %u, as root ignores file permissions\n", kUnprivilegedId);
    // False even after a pass: the test body has already run in the child and must not run again
    // as root.
    return false;
}

} // namespace testsupport
