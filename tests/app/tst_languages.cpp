// The converter speaks its user's language: in a Japanese session every line it prints is Japanese
// but for names (of files, options, formats and programs) and numbers; in the C locale the same
// lines are English. A Japanese session in EUC-JP or Shift_JIS reads the same lines in its own
// encoding, and one whose messages are Japanese in a C locale's LC_CTYPE the same UTF-8 lines, the
// system's reasons included. On Windows the language is the user's UI language, which Wine takes
// from the locale of its environment, so the same table runs there.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "TestSupport.h"
#include "Utf8Path.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A session the converter can run in: its locale, the language of its messages where that is set
// apart, and the encoding a terminal of that session reads.
struct Session {
    const char* locale;   // LANG, and LC_ALL unless the messages are set apart
    const char* messages; // LC_MESSAGES; nullptr: as the locale
    const char* encoding; // of what the converter writes
    bool japanese() const { return std::string(messages != nullptr ? messages : locale) != "C"; }
    std::string name() const
    {
        return std::string(locale) + (messages != nullptr ? std::string(" with LC_MESSAGES=") + messages : "");
    }
};

// Sets the locale that programs started from here run in, for as long as it lives: LANG and LC_ALL,
// or LANG and LC_MESSAGES, with the others removed so that nothing overrides them. (On Windows the
// programs' language is the session's whatever these say.)
class SessionLanguage {
public:
    explicit SessionLanguage(const Session& session)
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        }
        set("LANG", session.locale);
        set("LC_ALL", session.messages != nullptr ? std::nullopt : std::optional<std::string>(session.locale));
        set("LANGUAGE", std::nullopt);
        set("LC_MESSAGES", session.messages != nullptr ? std::optional<std::string>(session.messages) : std::nullopt);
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

// `bytes` in `encoding` as UTF-8, or nullopt where they are not text in that encoding.
std::optional<std::string> Utf8From(const std::string& bytes, const char* encoding)
{
    if (std::string(encoding) == "UTF-8")
        return bytes;
#ifdef _WIN32
    return std::nullopt;
#else
    const iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(bytes.size() * 3 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const bool whole = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!whole)
        return std::nullopt;
    out.resize(out.size() - toLeft);
    return out;
#endif
}

// The columns a line of UTF-8 text takes on a terminal: two for each wide character (the CJK
// ideographs, kana, full-width forms and their punctuation), one for every other character.
std::size_t Columns(std::string_view line)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < line.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

// How deep the parentheses of `text` go, half- and full-width alike; what stands in 「」 (a column's
// heading, such as 操作日(月)) is a name and not counted.
int ParenthesesDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto at = [&](const char* s) { return text.compare(i, std::strlen(s), s) == 0; };
        if (at("「") || at("」"))
            quoted = at("「");
        else if (!quoted && (at("(") || at("（")))
            deepest = std::max(deepest, ++depth);
        else if (!quoted && (at(")") || at("）")))
            --depth;
    }
    return deepest;
}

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
        // Each case's statement is its own: no earlier one, unless the case made it.
        fs::remove(m_dir / "out.ofx");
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
        std::vector<std::string> gaps;
        for (int i = 0; i < 23; ++i)
            gaps.push_back(DataLine("2024-06-01", std::to_string(i + 1), "a", "", "100", "1000"));
        std::vector<std::string> noDates;
        for (int i = 0; i < 23; ++i)
            noDates.push_back(CsvLine({"2024", "2", "30", "0", "0", "0", std::to_string(i + 1), "a", "", "1",
                                       std::to_string(i + 1)}));
        const std::string out = Utf8FromPath(m_dir / "out.ofx");
        const std::string missing = Utf8FromPath(m_dir / "missing.csv");
        // A statement this program wrote, its last transaction of 2024/05/31 with the balance 1000.
        const std::string earlierLine = DataLine("2024-05-31", "9", "z", "", "1000", "1000");
        const auto earlier = [&](const std::string& name) {
            const std::string path = Utf8FromPath(m_dir / name);
            RunProgram(ZUMBREL_CONVERT, {"-o", path, csv("earlier.csv", CsvFile({earlierLine}))}, m_dir / "stdout",
                       m_dir / "stderr");
            return path;
        };
        return {
            {"empty file",
             {"-o", out, csv("empty.csv", "")},
             "",
             1,
             ":1: ファイル形式が不正です (the file is empty)",
             ":1: ファイル形式が不正です（ファイルが空です）"},
            {"not the bank's header",
             {"-o", out, csv("header.csv", "\"a\",\"b\"\r\n")},
             "",
             1,
             "(the first line is not the bank's header)",
             "（1 行目が入出金明細の見出し行ではありません）"},
            {"too few fields",
             {"-o", out, refused("few.csv", CsvLine({"2024", "06", "01", "1", "2"}))},
             "",
             1,
             "(the line has 5 fields, fewer than eleven)",
             "（項目が 5 個しかありません。11 個必要です）"},
            {"one field",
             {"-o", out, refused("one.csv", "\"2024\"")},
             "",
             1,
             "(the line has 1 field, fewer than eleven)",
             "（項目が 1 個しかありません。11 個必要です）"},
            {"NUL byte",
             {"-o", out,
              refused("zero-byte.csv",
                      CsvLine({"2024", "06", "01", "1", "2", "3", "4", std::string("x\0y", 3), "", "5", "6"}))},
             "",
             1,
             "(the line holds a NUL byte)",
             "（行に 0x00 のバイトが含まれています）"},
            {"out of range",
             {"-o", out,
              refused("range.csv",
                      CsvLine({"2024", "06", "01", "1", "2", "3", "4", "x", "", "99999999999999999999", "6"}))},
             "",
             1,
             "(the amount paid in is out of range)",
             "（「お預り金額」の値が扱える範囲を超えています）"},
            {"not in quotes",
             {"-o", out, refused("quotes.csv", "\"2024\",06,\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"5\",\"6\"")},
             "",
             1,
             "(field 2, the month, is not in quotes)",
             "（2 番目の項目「操作日(月)」が引用符で囲まれていません）"},
            {"cut short by Ctrl-Z",
             {"-o", out, refused("ctrlz.csv", good.substr(0, 31) + "\x1A")},
             "",
             1,
             "(the line has 6 fields, fewer than eleven, as a Ctrl-Z byte cuts the line short)",
             "（0x1A のバイトで行が途切れているため、項目が 6 個しかありません。11 個必要です）"},
            {"cut by Ctrl-Z after its fault",
             {"-o", out,
              refused("ctrlz-after.csv", "\"2024\",\"13\",\"01\",\"1\",\"2\",\"3\",\"4\",\"x\",\"\",\"9999999999999999999\",\"6\x1A")},
             "",
             1,
             "(the amount paid in is out of range)",
             "（「お預り金額」の値が扱える範囲を超えています）"},
            {"folder",
             {"-o", out, Utf8FromPath(m_dir.path())},
             "",
             1,
             ": CSVファイルを開けません (",
             ": CSVファイルを開けません（"},
            {"no transaction",
             {"-o", out, csv("none.csv", CsvFile({}))},
             "",
             1,
             ": 取引データがありません (the file holds the header line only)",
             ": 取引データがありません（ファイルには見出し行しかありません）"},
            {"standard input refused",
             {"-o", out, "-"},
             csv("stdin.csv", ""),
             1,
             "zumbrel-convert: (standard input):1: ",
             "zumbrel-convert: 標準入力:1: "},
            {"missing file",
             {"-o", out, missing},
             "",
             1,
             ": CSVファイルを開けません (No such file or directory)",
             ": CSVファイルを開けません（"},
            {"output folder missing",
             {"-o", Utf8FromPath(m_dir / "no" / "out.ofx"), csv("good.csv", CsvFile({good}))},
             "",
             1,
             ": OFXファイルを開けません (No such file or directory)",
             ": OFXファイルを開けません（"},
            {"the history as its own statement",
             {"-o", csv("itself.csv", CsvFile({good})), Utf8FromPath(m_dir / "itself.csv")},
             "",
             1,
             ": OFXファイルを開けません (it is the file being converted)",
             ": OFXファイルを開けません（変換するファイルそのものです）"},
            {"balance gap",
             {"-o", out,
              csv("gap.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "100", "1100"),
                                      DataLine("2024-06-03", "3", "c", "50", "", "900")}))},
             "",
             0,
             ":3: warning: the balance 900 is not 1050, the previous balance 1100 less the amount paid out 50; a "
             "line may be missing or misread",
             ":3: 警告: 残高が合いません。「残高」900 は 1050 のはずです（前の行の残高 1100 から「お支払金額」50 "
             "を引いた額）。行の欠落か読み違いが考えられます"},
            {"balance gap on a deposit",
             {"-o", out,
              csv("gap-in.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "100", "1100"),
                                         DataLine("2024-06-03", "3", "c", "", "50", "1100")}))},
             "",
             0,
             ":3: warning: the balance 1100 is not 1150, the previous balance 1100 plus the amount paid in 50; a "
             "line may be missing or misread",
             ":3: 警告: 残高が合いません。「残高」1100 は 1150 のはずです（前の行の残高 1100 に「お預り金額」50 "
             "を足した額）。行の欠落か読み違いが考えられます"},
            {"balance gaps not listed",
             {"-o", out, csv("gaps.csv", CsvFile(gaps))},
             "",
             0,
             ": warning: 2 more balance gaps not listed",
             ": 警告: 残高が合わない行がほかに 2 件あります（表示を省略）"},
            {"date backwards",
             {"-o", out,
              csv("date.csv", CsvFile({DataLine("2024-06-02", "1", "a", "", "100", "1100"),
                                       DataLine("2024-06-01", "2", "b", "", "100", "1200")}))},
             "",
             0,
             ":3: warning: the date 2024/06/01 10:20:30 is before the date of the line above (2024/06/02 10:20:30)",
             ":3: 警告: 操作日時 2024/06/01 10:20:30 が上の行（2024/06/02 10:20:30）より前です"},
            {"duplicate id",
             {"-o", out,
              csv("dup2.csv", CsvFile({DataLine("2024-06-01", "7", "a", "", "100", "1100"),
                                       DataLine("2024-06-01", "7", "b", "", "100", "1200")}))},
             "",
             0,
             ":3: warning: the date 2024/06/01 and sequence number 7 are the same as on line 2, so the transaction "
             "id (FITID) 202406010000007 repeats; importers will take one of them for a duplicate",
             ":3: 警告: 操作日 2024/06/01・取引順番号 7 の取引が 2 行目にもあるため、取引ID（FITID）"
             "202406010000007 が重複します。家計簿ソフトが片方を重複として取り込まないおそれがあります"},
            {"description cut",
             {"-o", out, csv("long.csv", CsvFile({DataLine("2024-06-01", "1", std::string(256, 'a'), "", "1", "1")}))},
             "",
             0,
             ":2: warning: the description is longer than a statement's memo holds (255 characters or 390 bytes); its "
             "end is lost",
             ":2: 警告: 摘要が明細のメモ（255 文字、390 バイトまで）に入りきらないため、末尾が切れます"},
            {"no date",
             {"-o", out, csv("nodate.csv", CsvFile({CsvLine({"2026", "13", "45", "25", "61", "99", "1", "a", "", "1",
                                                             "1"})}))},
             "",
             0,
             ":2: warning: the date and time 2026/13/45 25:61:99 is no date; the statement has it as it is",
             ":2: 警告: 操作日時 2026/13/45 25:61:99 は存在しない日時です。明細にはそのまま書き込みます"},
            {"amount without digits",
             {"-o", out, csv("nodigit.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "abc", "0")}))},
             "",
             0,
             ":2: warning: the amount holds text but no digit, and is read as 0",
             ":2: 警告: 金額の欄（「お支払金額」か「お預り金額」）に数字がないため、0 として読みます"},
            {"balance without digits",
             {"-o", out, csv("nobalance.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "0", "abc")}))},
             "",
             0,
             ":2: warning: the balance holds text but no digit, and is read as 0",
             ":2: 警告: 「残高」に数字がないため、0 として読みます"},
            {"dates that are no dates and more not listed",
             {"-o", out, csv("nodates.csv", CsvFile(noDates))},
             "",
             0,
             ": warning: 3 more dates that are no dates not listed",
             ": 警告: 存在しない日時がほかに 3 件あります（表示を省略）"},
            {"duplicate ids and more not listed",
             {"-o", out, csv("dup.csv", CsvFile(duplicates))},
             "",
             0,
             ": warning: 2 more duplicate transaction ids not listed",
             ": 警告: 取引IDの重複がほかに 2 件あります（表示を省略）"},
            {"one more not listed",
             {"-o", out, csv("dup1.csv", CsvFile({duplicates.begin(), duplicates.end() - 1}))},
             "",
             0,
             ": warning: 1 more duplicate transaction id not listed",
             ": 警告: 取引IDの重複がほかに 1 件あります（表示を省略）"},
            {"strict",
             {"--strict", "-o", out, csv("strict.csv", CsvFile({duplicates[0], duplicates[1]}))},
             "",
             1,
             "strict.csv: conversion stopped by 1 warning, as --strict asks",
             "strict.csv: 警告が 1 件あったため、変換を中止しました（--strict の指定）"},
            {"unknown option",
             {"--bogus", missing},
             "",
             2,
             "zumbrel-convert: unknown option --bogus",
             "zumbrel-convert: --bogus というオプションはありません"},
            {"where the help is",
             {"--bogus", missing},
             "",
             2,
             "\nTry 'zumbrel-convert --help' for more information.",
             "\n詳しくは 'zumbrel-convert --help' を実行してください。"},
            {"option without its value",
             {missing, "--account"},
             "",
             2,
             "--account needs a value",
             "--account には値が必要です"},
            {"no file", {}, "", 2, "no CSV file given", "CSVファイルが指定されていません"},
            {"standard input twice",
             {"-", "-"},
             "",
             2,
             "standard input ('-') can be read only once",
             "標準入力（'-'）は一度しか読み込めません"},
            {"new only without the earlier statement",
             {"--new-only", missing},
             "",
             2,
             "--new-only needs the earlier statement as OUT (-o)",
             "--new-only には、比べる相手の以前の明細を出力先（-o）に指定してください"},
            {"two files that disagree",
             {"-o", out, csv("first.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "100", "1100")})),
              csv("second.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "200", "1200")}))},
             "",
             1,
             ":2: ファイル形式が不正です (the date 2024/06/01 and sequence number 1 are in ",
             ":2: ファイル形式が不正です（操作日 2024/06/01・取引順番号 1 の取引が「"},
            {"a balance gap between two files",
             {"-o", out, csv("june.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "100", "1100")})),
              csv("july.csv", CsvFile({DataLine("2024-07-01", "1", "b", "50", "", "900")}))},
             "",
             0,
             ":2: warning: the balance 900 on 2024/07/01 is not 1050, the balance 1100 on 2024/06/01 (",
             ":2: 警告: 残高が合いません。「残高」900（2024/07/01）は 1050 のはずです。直前の取引の残高 1100"
             "（2024/06/01、"},
            {"a gap since the earlier statement",
             {"-o", earlier("gap.ofx"), csv("after.csv", CsvFile({DataLine("2024-06-01", "1", "a", "", "100", "1200")}))},
             "",
             0,
             ":2: warning: the statement begins on 2024/06/01 from the balance 1100, but the earlier statement it "
             "replaces ended on 2024/05/31 with the balance 1000; transactions between them are missing: download "
             "that period",
             ":2: 警告: この明細は 2024/06/01 に残高 1100 から始まりますが、置き換える以前の明細は 2024/05/31 に残高 "
             "1000 で終わっています。その間の取引が欠けています。その期間をダウンロードしてください"},
            {"an overlap with the earlier statement",
             {"-o", earlier("overlap.ofx"),
              csv("again.csv", CsvFile({earlierLine, DataLine("2024-06-01", "1", "a", "", "100", "1100")}))},
             "",
             0,
             ":2: warning: 1 transaction, up to 2024/05/31, was in the earlier statement already; GnuCash and "
             "KMyMoney recognise it by its id and skip it, HomeBank does not and imports it again",
             ":2: 警告: 1 件の取引（2024/05/31 まで）は以前の明細にすでにあります。GnuCash と KMyMoney "
             "は取引IDで見分けて取り込みませんが、HomeBank は見分けずにもう一度取り込みます"},
            {"nothing new",
             {"--new-only", "-o", earlier("same.ofx"), csv("same.csv", CsvFile({earlierLine}))},
             "",
             1,
             "same.ofx: 取引データがありません (no transaction after the earlier statement's last one, of "
             "2024/05/31; it stays as it was)",
             "same.ofx: 取引データがありません（以前の明細の最後の取引は 2024/05/31 "
             "のもので、それより後の取引がありません。以前の明細はそのまま残ります）"},
            {"empty output name",
             {"-o", "", missing},
             "",
             2,
             "the output file name is empty",
             "出力先のファイル名が空です"},
            {"help",
             {"--help"},
             "",
             0,
             "Usage: zumbrel-convert [--account ID] [-o OUT] [--strict] [--new-only] CSV...\n",
             "使い方: zumbrel-convert [--account 口座番号] [-o 出力先] [--strict]\n"
             "                        [--new-only] CSV...\n"},
        };
    }

    // The names a Japanese line may hold: the files and options of the case, this program and the
    // formats and programs it names, the statement's FITID, and ID, which Japanese writes so too.
    std::vector<std::string> namesOf(const Case& c) const
    {
        std::vector<std::string> names = {Utf8FromPath(m_dir.path()),
                                          "zumbrel-convert",
                                          "--account",
                                          "--output",
                                          "--strict",
                                          "--new-only",
                                          "GnuCash",
                                          "KMyMoney",
                                          "HomeBank",
                                          "--help",
                                          "--version",
                                          "-h",
                                          "-o",
                                          "Windows PowerShell",
                                          "PowerShell",
                                          "Windows",
                                          "Shift_JIS",
                                          "UTF-16",
                                          "UTF-8",
                                          "CSV",
                                          "OFX",
                                          "FITID",
                                          "ID"};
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

// The sessions a test run can show. On Linux a program's language follows the environment it is
// started with, so all of them are shown in every run: English, Japanese in each of the encodings a
// Japanese terminal may use (plain ja_JP is EUC-JP), and Japanese messages in the C locale's LC_CTYPE.
// On Windows it is the user's UI language, which a program cannot choose for the programs it starts
// (Wine fixes it for a session, from LANG), so a run shows the language of its session:
// scripts/test-windows.sh runs this test in an English and in a Japanese session.
std::vector<Session> SessionsToShow()
{
#ifdef _WIN32
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE)
        return {{"ja_JP.UTF-8", nullptr, "UTF-8"}};
    return {{"C", nullptr, "UTF-8"}};
#else
    return {{"C", nullptr, "UTF-8"},      {"ja_JP.UTF-8", nullptr, "UTF-8"},    {"ja_JP.eucJP", nullptr, "EUC-JP"},
            {"ja_JP", nullptr, "EUC-JP"}, {"ja_JP.SJIS", nullptr, "SHIFT_JIS"}, {"C", "ja_JP.UTF-8", "UTF-8"}};
#endif
}

TEST_F(ConvertLanguageTest, JapaneseSessionReadsJapaneseOnlyAndTheCLocaleEnglish)
{
    // Letters that are not part of a number written in hexadecimal.
    const std::regex latin("(^|[^0-9A-Za-z])(?!0x[0-9A-F]+([^0-9A-Za-z]|$))[0-9]*[A-Za-z]+[0-9A-Za-z]*");
#ifndef _WIN32
    for (const char* locale : {"ja_JP.UTF-8", "ja_JP.eucJP", "ja_JP", "ja_JP.SJIS"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << "the locale " << locale << " is not installed here (scripts/install-deps.sh makes it)";
    }
    std::setlocale(LC_ALL, "C");
#endif
    // What each case printed in the first Japanese session, in UTF-8: every other Japanese session
    // must read the same.
    std::vector<std::optional<std::string>> japaneseLines(cases().size());
    for (const Session& session : SessionsToShow()) {
        SessionLanguage language(session);
        const bool japanese = session.japanese();
        const std::vector<Case> all = cases();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Case& c = all[i];
            SCOPED_TRACE(std::string(c.what) + " in " + session.name());
            const auto [status, bytes] = run(c);
            const std::optional<std::string> text = Utf8From(bytes, session.encoding);
            ASSERT_TRUE(text) << "not " << session.encoding << ": " << bytes;
            EXPECT_EQ(status, c.status) << *text;
            EXPECT_NE(text->find(japanese ? c.japanese : c.english), std::string::npos) << *text;
            // The help fits a terminal of 80 columns, its wide characters taking two.
            if (c.args == std::vector<std::string>{"--help"}) {
                for (std::size_t from = 0; from < text->size();) {
                    const std::size_t end = std::min(text->find('\n', from), text->size());
                    std::string_view line = std::string_view(*text).substr(from, end - from);
                    if (line.ends_with('\r'))
                        line.remove_suffix(1);
                    EXPECT_LE(Columns(line), 80u) << "a line of the help passes 80 columns: " << line;
                    from = end + 1;
                }
            }
            if (japanese) {
                std::smatch word;
                const std::string rest = WithoutNames(*text, namesOf(c));
                EXPECT_FALSE(std::regex_search(rest, word, latin))
                    << "English in a Japanese line: \"" << word.str() << "\" in\n"
                    << *text;
                EXPECT_EQ(text->find('?'), std::string::npos) << "a character lost on the way: " << *text;
                EXPECT_LE(ParenthesesDepth(rest), 1) << "parentheses inside parentheses: " << *text;
                if (!japaneseLines[i])
                    japaneseLines[i] = *text;
                else
                    EXPECT_EQ(*text, *japaneseLines[i]) << "not the lines of the UTF-8 session";
            }
        }
    }
}

TEST_F(ConvertLanguageTest, FileNamesKeepTheirBytesWhileTheTextsTakeTheSessionsEncoding)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows every name is UTF-8, read from the system as UTF-16, and the console takes UTF-16";
#else
    // A name of both kinds a system may hold: 明細 in UTF-8, which the converter must not turn into
    // EUC-JP, and in EUC-JP, which is no UTF-8.
    const std::string name = "明細-\xCC\xC0\xBA\xD9.csv";
    WriteFile(m_dir / name, "");
    const std::string input = Utf8FromPath(m_dir / name);
    SessionLanguage language({"ja_JP.eucJP", nullptr, "EUC-JP"});
    const int status =
        RunProgram(ZUMBREL_CONVERT, {"-o", Utf8FromPath(m_dir / "out.ofx"), input}, m_dir / "stdout", m_dir / "stderr");
    const std::string err = ReadFile(m_dir / "stderr");
    EXPECT_EQ(status, 1) << err;
    // The name as given, then the texts in EUC-JP.
    ASSERT_EQ(err.rfind("zumbrel-convert: " + input + ":1: ", 0), 0u) << "the name is not as given: " << err;
    EXPECT_EQ(Utf8From(err.substr(err.find(":1: ") + 4), "EUC-JP"),
              std::optional<std::string>("ファイル形式が不正です（ファイルが空です）\n"))
        << err;
#endif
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
    EXPECT_NE(text.find(": CSVファイルを開けません（" + Utf8FromPath(fs::path(message)) + "）"), std::string::npos)
        << text;
}
#endif

} // namespace
