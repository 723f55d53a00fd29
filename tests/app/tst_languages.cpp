// The converter speaks its user's language: in a Japanese session every line it prints is Japanese
// but for names (of files, options, formats and programs) and numbers; in the C locale the same
// lines are English. On Windows the language is the user's UI language, which Wine takes from the
// locale of its environment, so the same table runs there.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <regex>

#ifdef _WIN32
#include <windows.h>
#endif

#include "TestSupport.h"
#include "Utf8Path.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Sets the locale that programs started from here run in, for as long as it lives: LANG and LC_ALL,
// with LANGUAGE and LC_MESSAGES removed so that nothing overrides them. (On Windows the programs'
// language is the session's whatever these say.)
class SessionLanguage {
public:
    explicit SessionLanguage(const char* locale)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        set("LANG", locale);
        set("LC_ALL", locale);
        set("LANGUAGE", std::nullopt);
        set("LC_MESSAGES", std::nullopt);
    }
    ~SessionLanguage()
    {
        for (const auto& [name, value] : m_saved)
            set(name.c_str(), value);
    }
    SessionLanguage(const SessionLanguage&) = delete;
    SessionLanguage& operator=(const SessionLanguage&) = delete;

private:
    static void set(const char* name, const std::optional<std::string>& value)
    {
#ifdef _WIN32
        // The environment block that CreateProcess hands to the program, and the C library's copy.
        SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
        _putenv_s(name, value ? value->c_str() : "");
#else
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
#endif
    }

    static constexpr const char* kNames[] = {"LANG", "LC_ALL", "LANGUAGE", "LC_MESSAGES"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// What is left of `text` once the names it may hold are taken out.
std::string WithoutNames(std::string text, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        for (std::size_t at = text.find(name); !name.empty() && at != std::string::npos; at = text.find(name, at))
            text.erase(at, name.size());
    }
    return text;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string stdinFrom; // a file for standard input; empty: nothing
    int status;
    std::string english;  // a part of the English lines
    std::string japanese; // a part of the Japanese lines
};

class ConvertLanguageTest : public ::testing::Test {
protected:
    std::string csv(const std::string& name, const std::string& bytes)
    {
        WriteFile(m_dir / name, bytes);
        return Utf8FromPath(m_dir / name);
    }

    // What the converter prints on standard error, or on standard output when that is all it prints.
    std::pair<int, std::string> run(const Case& c)
    {
        const int status = RunProgram(ZUMBREL_CONVERT, c.args, m_dir / "stdout", m_dir / "stderr",
                                      c.stdinFrom.empty() ? fs::path() : PathFromUtf8(c.stdinFrom));
        const std::string err = ReadFile(m_dir / "stderr");
        const std::string out = ReadFile(m_dir / "stdout");
        return {status, c.args == std::vector<std::string>{"--help"} ? out : err};
    }

    std::vector<Case> cases()
    {
        const std::string good = DataLine("2024-06-01", "1", "a", "", "1", "1");
        const auto refused = [&](const std::string& name, const std::string& line) {
            return csv(name, CsvFile({good}) + line + "\r\n");
        };
        std::vector<std::string> duplicates;
        for (int i = 0; i < 23; ++i)
            duplicates.push_back(DataLine("2024-06-01", "7", "a", "", "100", std::to_string(1100 + 100 * i)));
        const std::string out = Utf8FromPath(m_dir / "out.ofx");
        const std::string missing = Utf8FromPath(m_dir / "missing.csv");
        return {
            {"empty file",
             {"-o", out, csv("empty.csv", "")},
             "",
             1,
             ":1: ファイル形式が不正です (the file is empty)",
             ":1: ファイル形式が不正です (ファイルが空です)"},
            {"not the bank's header",
             {"-o", out, csv("header.csv", "\"a\",\"b\"\r\n")},
             "",
             1,
             "(the first line is not the bank's header)",
             "(1 行目が銀行の見出し行ではありません)"},
            {"too few fields",
             {"-o", out, refused("few.csv", CsvLine({"2024", "06", "01", "1", "2"}))},
             "",
             1,
             "(the line has 5 fields, fewer than eleven)",
             "(行の欄が 5 個しかありません (11 個必要です))"},
            {"one field",
             {"-o", out, refused("one.csv", "\"2024\"")},
             "",
             1,
             "(the line has 1 field, fewer than eleven)",
             "(行の欄が 1 個しかありません (11 個必要です))"},
            {"NUL byte",
             {"-o", out,
              refused("zero-byte.csv",
                      CsvLine({"2024", "06", "01", "1", "2", "3", "4", std::string("x\0y", 3), "", "5", "6"}))},
             "",
             1,
             "(the line holds a NUL byte)",
             "(行に 0x00 のバイトがあります)"},
            {"out of range",
             {"-o", out,
              refused("range.csv",
                      CsvLine({"2024", "06", "01", "1", "2", "3", "4", "x", "", "99999999999999999999", "6"}))},
             "",
             1,
             "(the amount paid in is out of range)",
             "(お預り金額が範囲外です)"},
            {"not in quotes",
             {"-o", out, refused("quotes.csv", "\"2024\",06,\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"5\",\"6\"")},
             "",
             1,
             "(the month (field 2) is not in quotes)",
             "(月 (2 番目の欄) が引用符で囲まれていません)"},
            {"cut short by Ctrl-Z",
             {"-o", out, refused("ctrlz.csv", good.substr(0, 30) + "\x1A")},
             "",
             1,
             "(the line is cut short by a Ctrl-Z byte)",
             "(行が 0x1A のバイトで途切れています)"},
            {"no transaction",
             {"-o", out, csv("none.csv", CsvFile({}))},
             "",
             1,
             ": 取引データがありません (the file holds no transaction)",
             ": 取引データがありません (ファイルに取引がありません)"},
            {"standard input refused",
             {"-o", out, "-"},
             csv("stdin.csv", ""),
             1,
             "zumbrel-convert: (standard input):1: ",
             "zumbrel-convert: (標準入力):1: "},
            {"missing file",
             {"-o", out, missing},
             "",
             1,
             ": CSVファイルを開けません (No such file or directory)",
             ": CSVファイルを開けません ("},
            {"output folder missing",
             {"-o", Utf8FromPath(m_dir / "no" / "out.ofx"), csv("good.csv", CsvFile({good}))},
             "",
             1,
             ": OFXファイルを開けません (No such file or directory)",
             ": OFXファイルを開けません ("},
            {"balance gap",
             {"-o", out,
              csv("gap.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "100", "1100"),
                                      DataLine("2024-06-03", "3", "c", "50", "", "900")}))},
             "",
             0,
             ":3: warning: the balance 900 is not the previous balance 1100 plus the amount -50; a line may be "
             "missing or misread",
             ":3: 警告: 残高 900 が前の残高 1100 と金額 -50 の和になっていません"},
            {"date backwards",
             {"-o", out,
              csv("date.csv", CsvFile({DataLine("2024-06-02", "1", "a", "", "100", "1100"),
                                       DataLine("2024-06-01", "2", "b", "", "100", "1200")}))},
             "",
             0,
             ":3: warning: the date 20240601102030[+9:JST] is before the date of the line above",
             ":3: 警告: 日付 20240601102030[+9:JST] が上の行の日付"},
            {"description cut",
             {"-o", out, csv("long.csv", CsvFile({DataLine("2024-06-01", "1", std::string(256, 'a'), "", "1", "1")}))},
             "",
             0,
             ":2: warning: the description is longer than a statement's memo holds (255 characters or 390 bytes); its "
             "end is lost",
             ":2: 警告: 摘要が明細のメモ欄に入る長さ (255 文字または 390 バイト) を超えているため、末尾が失われます"},
            {"duplicate ids and more not listed",
             {"-o", out, csv("dup.csv", CsvFile(duplicates))},
             "",
             0,
             ": warning: 2 more duplicate transaction ids not listed",
             ": 警告: ほかにも取引番号の重複が 2 件あります (一覧は省略)"},
            {"one more not listed",
             {"-o", out, csv("dup1.csv", CsvFile({duplicates.begin(), duplicates.end() - 1}))},
             "",
             0,
             ": warning: 1 more duplicate transaction id not listed",
             ": 警告: ほかにも取引番号の重複が 1 件あります (一覧は省略)"},
            {"strict",
             {"--strict", "-o", out, csv("strict.csv", CsvFile({duplicates[0], duplicates[1]}))},
             "",
             1,
             "ファイル形式が不正です (1 integrity warning with --strict)",
             "ファイル形式が不正です (整合性の警告が 1 件あります (--strict を指定))"},
            {"unknown option",
             {"--bogus", missing},
             "",
             2,
             "zumbrel-convert: unknown option --bogus",
             "zumbrel-convert: --bogus は不明なオプションです"},
            {"option without its value",
             {missing, "--account"},
             "",
             2,
             "--account needs a value",
             "--account には値が必要です"},
            {"no file", {}, "", 2, "no CSV file given", "CSV ファイルが指定されていません"},
            {"two files",
             {missing, missing},
             "",
             2,
             "only one CSV file can be converted at a time",
             "一度に変換できる CSV ファイルは一つだけです"},
            {"empty output name",
             {"-o", "", missing},
             "",
             2,
             "the output file name is empty",
             "出力ファイルの名前が空です"},
            {"help",
             {"--help"},
             "",
             0,
             "Usage: zumbrel-convert [--account ID] [-o OUT] CSV\n",
             "使い方: zumbrel-convert [--account 口座番号] [-o 出力先] CSV\n"},
        };
    }

    // The names a Japanese line may hold: the files and options of the case, this program and the
    // formats and programs it names, and the OFX date's time zone.
    std::vector<std::string> namesOf(const Case& c) const
    {
        std::vector<std::string> names = {Utf8FromPath(m_dir.path()),
                                          "zumbrel-convert",
                                          "--account",
                                          "--output",
                                          "--strict",
                                          "--help",
                                          "--version",
                                          "-h",
                                          "-o",
                                          "Windows PowerShell",
                                          "PowerShell",
                                          "Windows",
                                          "Shift-JIS",
                                          "UTF-16",
                                          "UTF-8",
                                          "CSV",
                                          "OFX",
                                          "[+9:JST]"};
        for (const std::string& arg : c.args) {
            if (arg.size() > 1)
                names.push_back(arg);
        }
        // The longest first, so that no name is cut into by a shorter one inside it.
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        return names;
    }

    TempDir m_dir;
};

// The languages a test run can show. On Linux a program's language follows the environment it is
// started with, so both are shown in every run. On Windows it is the user's UI language, which a
// program cannot choose for the programs it starts (Wine fixes it for a session, from LANG), so a run
// shows the language of its session: scripts/test-windows.sh runs this test in an English and in a
// Japanese session.
std::vector<const char*> LanguagesToShow()
{
#ifdef _WIN32
    return {PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? "ja_JP.UTF-8" : "C"};
#else
    return {"C", "ja_JP.UTF-8"};
#endif
}

TEST_F(ConvertLanguageTest, JapaneseSessionReadsJapaneseOnlyAndTheCLocaleEnglish)
{
    // Letters that are not part of a number written in hexadecimal.
    const std::regex latin("(^|[^0-9A-Za-z])(?!0x[0-9A-F]+([^0-9A-Za-z]|$))[0-9]*[A-Za-z]+[0-9A-Za-z]*");
#ifndef _WIN32
    ASSERT_NE(std::setlocale(LC_ALL, "ja_JP.UTF-8"), nullptr)
        << "the locale ja_JP.UTF-8 is not installed here (scripts/install-deps.sh makes it)";
    std::setlocale(LC_ALL, "C");
#endif
    for (const char* locale : LanguagesToShow()) {
        SessionLanguage language(locale);
        const bool japanese = std::string(locale) != "C";
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.what) + " in " + locale);
            const auto [status, text] = run(c);
            EXPECT_EQ(status, c.status) << text;
            EXPECT_NE(text.find(japanese ? c.japanese : c.english), std::string::npos) << text;
            if (japanese) {
                std::smatch word;
                const std::string rest = WithoutNames(text, namesOf(c));
                EXPECT_FALSE(std::regex_search(rest, word, latin))
                    << "English in a Japanese line: \"" << word.str() << "\" in\n"
                    << text;
            }
        }
    }
}

#ifdef _WIN32
// In a Japanese session the reason in parentheses is the system's own message for the error, the
// missing file's and not another's, without the full stop that ends it there.
TEST_F(ConvertLanguageTest, JapaneseReasonIsTheSystemsOwnMessageWithoutItsFullStop)
{
    const LANGID language = GetUserDefaultUILanguage();
    if (PRIMARYLANGID(language) != LANG_JAPANESE)
        GTEST_SKIP() << "shows the Japanese session's reasons: scripts/test-windows.sh runs it in one";
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, ERROR_FILE_NOT_FOUND, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    ASSERT_NE(length, 0u) << "this system has no Japanese message for a missing file";
    std::wstring message(buffer, length);
    LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.pop_back();
    ASSERT_EQ(message.back(), L'\x3002') << "the system's message ends in a Japanese full stop";
    message.pop_back();

    const std::string missing = Utf8FromPath(m_dir.path() / "missing.csv");
    const auto [status, text] = run({"missing file", {missing}, "", 1, "", ""});
    EXPECT_EQ(status, 1);
    EXPECT_NE(text.find(": CSVファイルを開けません (" + Utf8FromPath(fs::path(message)) + ")"), std::string::npos)
        << text;
}
#endif

} // namespace
