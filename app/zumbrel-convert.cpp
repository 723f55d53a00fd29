// zumbrel-convert: the conversion without a window, for scripts and machines without a display.
//
//   zumbrel-convert [--account ID] [-o OUT] [--strict] [--new-only] CSV...
//
// CSV and OUT may be '-' for standard input and output, as for any filter. Several CSV files (several
// downloads of one account) become one statement.
// Exit status: 0 on success, 1 when the conversion fails, 2 on a usage error.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConvertStatement.h"
#include "Downloads.h"
#include "EarlierStatement.h"
#include "FormatText.h"
#include "StatementChecks.h"
#include "TransactionList.h"
#include "Utf8Path.h"
#include "platform/Catalogue.h"
#include "platform/Console.h"

namespace {

constexpr const char* kProgram = "zumbrel-convert";

constexpr const char* kUsage = TranslateLater(
    // TRANSLATORS: the option names, '-', '>' and the program's name stay as they are; the
    // metavariables ID and OUT may be translated. Option lines start with two spaces, their
    // descriptions three spaces or more after the option. No line passes 80 columns (a Japanese
    // character takes two).
    "Usage: zumbrel-convert [--account ID] [-o OUT] [--strict] [--new-only] CSV...\n"
    "Converts a Japan Net Bank transaction history (CSV, Shift-JIS) into an OFX bank\n"
    "statement. CSV '-' reads the history from standard input. Several CSV files\n"
    "(downloads of one account, overlapping or not) make one statement: every\n"
    "transaction once, in the bank's order.\n"
    "\n"
    "  --account ID       account number written into the statement (default: empty)\n"
    "  -o, --output OUT   where to write the statement; '-' or none: standard output\n"
    "  --strict           stop the conversion when there is a warning (see below)\n"
    "  --new-only         write only the transactions after the last one of the\n"
    "                     statement that OUT holds (for applications that do not\n"
    "                     recognise ids)\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Warnings on standard error, which leave the statement as it is:\n");

// TRANSLATORS: one kind of warning in --help: its name, then what it means. Each line after the
// first of what it means is indented by four spaces; no line passes 80 columns (a Japanese character
// takes two).
constexpr const char* kUsageWarningKind = TranslateLater("  %s: %s\n");
constexpr std::string_view kUsageContinuation = "\n    ";

// TRANSLATORS: the line of the exit statuses lists each status as a number followed by a space.
constexpr const char* kUsageEndPosix = TranslateLater(
    "Exit status: 0 converted, 1 conversion failed, 2 usage error.\n"
    "An earlier OUT stays whole until the new statement is complete, also when the\n"
    "conversion fails or is killed. A refused one (a folder you may not write,\n"
    "another user's OUT, a mount point, OUT as one of the CSV files) writes nothing.\n"
    "A hard link's other name keeps the earlier statement. A pipe or device is\n"
    "written as it is (see the manual).\n");

// What Windows users meet instead: its packages ship no manual page, and files have no owner there.
// TRANSLATORS: the line of the exit statuses lists each status as a number followed by a space.
constexpr const char* kUsageEndWindows = TranslateLater(
    "Exit status: 0 converted, 1 conversion failed, 2 usage error.\n"
    "An earlier OUT stays whole until the new statement is complete, also when the\n"
    "conversion fails or is ended; where its folder cannot be written, or another\n"
    "program keeps OUT open, OUT cannot be opened and stays as it was.\n"
    "Name the statement with -o: Windows PowerShell 5.1 re-encodes what '>'\n"
    "redirects as UTF-16, and the statement's Japanese text is garbled.\n");

// The help, in the console's encoding: the options, every kind of warning, the exit statuses.
std::string Usage()
{
    std::string usage = Translate(kUsage);
    for (const WarningKindText& kind : kWarningKinds) {
        std::string meaning = Translate(kind.meaning);
        for (std::size_t at = meaning.find('\n'); at != std::string::npos; at = meaning.find('\n', at + 1)) {
            meaning.replace(at, 1, kUsageContinuation);
            at += kUsageContinuation.size() - 1;
        }
        usage += FormatText(Translate(kUsageWarningKind), Translate(kind.name), meaning.c_str());
    }
#ifdef _WIN32
    usage += Translate(kUsageEndWindows);
#else
    usage += Translate(kUsageEndPosix);
#endif
    return ConsoleText(usage);
}

struct Options {
    std::string account;
    std::string output = "-";
    std::vector<std::string> csvs;
    std::vector<std::string> names; // each CSV as the messages name it
    bool strict = false;
    bool newOnly = false;
};

// Exit means the request was already answered on standard output, and main returns 0. UsageError
// means the problem is already printed, and main returns 2.
enum class ParseOutcome { Run, Exit, UsageError };

// printf to standard error. The arguments are names, as given, and texts already in the console's
// encoding (ConsoleText); the format itself holds nothing but ASCII and conversions.
[[gnu::format(printf, 1, 2)]] void PrintError(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    const std::string text = FormatTextV(format, args);
    va_end(args);
    if (!text.empty())
        WriteToStandardError(text);
}

// The one line that says what is wrong, and where the rest is, as GNU tools do: the whole help would
// push that line off the screen.
ParseOutcome UsageError(const std::string& problem)
{
    PrintError("%s: %s\n", kProgram, problem.c_str());
    // TRANSLATORS: %s is the command that shows the help, "zumbrel-convert --help".
    PrintError("%s\n", FormatText(ConsoleText(Translate("Try '%s' for more information.")).c_str(),
                                  (std::string(kProgram) + " --help").c_str())
                           .c_str());
    return ParseOutcome::UsageError;
}

// Takes an option's value from "--name=VALUE" or from the next argument.
bool TakeValue(std::string_view arg, std::string_view name, int& i, int argc, char** argv, std::string& value)
{
    // With the name "--output", the argument "--output=a.ofx" has its '=' at index 8 and yields
    // "a.ofx". "--output=" yields an empty value, which still counts as given. The size is tested
    // first so that the index stays within the argument.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    if (i + 1 >= argc)
        return false;
    // Advancing the caller's index keeps its loop from reading the value as an argument of its
    // own. The value is taken whatever it looks like: "-o -" works, and "--account --strict" makes
    // "--strict" the account.
    value = argv[++i];
    return true;
}

ParseOutcome ParseArguments(int argc, char** argv, Options& options)
{
    std::vector<std::string> csvs;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto is = [&](std::string_view name) {
            return arg == name || (name.starts_with("--") && arg.starts_with(std::string(name) + "="));
        };
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (arg == "-" && std::find(csvs.begin(), csvs.end(), "-") != csvs.end())
                return UsageError(ConsoleText(Translate("standard input ('-') can be read only once")));
            csvs.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(Usage().c_str(), stdout);
            return ParseOutcome::Exit;
        } else if (arg == "--version") {
            std::printf("%s %s\n", kProgram, ZUMBREL_VERSION);
            return ParseOutcome::Exit;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--new-only") {
            options.newOnly = true;
        } else if (is("--account")) {
            if (!TakeValue(arg, "--account", i, argc, argv, options.account))
                return UsageError(FormatText(ConsoleText(Translate("%s needs a value")).c_str(), "--account"));
        } else if (arg == "-o" || is("--output")) {
            if (!TakeValue(arg, arg == "-o" ? "-o" : "--output", i, argc, argv, options.output))
                return UsageError(
                    FormatText(ConsoleText(Translate("%s needs a value")).c_str(), std::string(arg).c_str()));
        } else {
            return UsageError(
                FormatText(ConsoleText(Translate("unknown option %s")).c_str(), std::string(arg).c_str()));
        }
    }
    if (csvs.empty() || std::find(csvs.begin(), csvs.end(), "") != csvs.end())
        return UsageError(ConsoleText(Translate("no CSV file given")));
    // An empty name is no file at all; caught here, before anything is read or written.
    if (options.output.empty())
        return UsageError(ConsoleText(Translate("the output file name is empty")));
    // The statement that OUT holds is what the new one follows; standard output holds none.
    if (options.newOnly && options.output == "-")
        return UsageError(FormatText(ConsoleText(Translate("%s needs the earlier statement as OUT (%s)")).c_str(),
                                     "--new-only", "-o"));
    options.csvs = std::move(csvs);
    for (const std::string& csv : options.csvs)
        options.names.push_back(csv == "-" ? ConsoleText(Translate("(standard input)")) : csv);
    return ParseOutcome::Run;
}

// Reports a failure after the name of the file it concerns: the input's (with its line) for a refused
// input, the output's for a failed write, or `place` where given.
int Fail(const Options& options, const ConvertStatus& status, const std::string* place = nullptr)
{
    std::string where;
    if (place) {
        where = *place + ": ";
    } else if (status.error == ConvertError::BadFormat || status.error == ConvertError::CannotOpenCsv ||
        status.error == ConvertError::NoTransactions) {
        where = options.names[status.input] + (status.line != 0 ? ":" + std::to_string(status.line) : "") + ": ";
    } else if (status.error != ConvertError::OutOfMemory && options.output != "-") {
        where = options.output + ": ";
    }
    const std::string message = ConsoleText(MessageFor(status.error));
    // Where the message is in the user's language already, the reason that only gives it in English
    // is the message itself once translated, and says nothing more.
    if (status.reason.empty() || status.reason == MessageFor(status.error)) {
        PrintError("%s: %s%s\n", kProgram, where.c_str(), message.c_str());
        return 1;
    }
    const std::string reason = ConsoleText(status.reason);
    // TRANSLATORS: a message and, in parentheses, its reason.
    const std::string format = ConsoleText(Translate("%s (%s)"));
    PrintError("%s: %s%s\n", kProgram, where.c_str(),
               FormatText(format.c_str(), message.c_str(), reason.c_str()).c_str());
    return 1;
}

// Prints the warnings; returns how many of them --strict refuses.
std::size_t ReportWarnings(const Options& options, const MergedStatement& statement,
                           const std::optional<StatementEnd>& earlier)
{
    const StatementCheckResult checks = CheckStatement(statement, earlier);
    for (const StatementWarning& warning : checks.warnings) {
        PrintError("%s: %s:%s: %s\n", kProgram, options.names[warning.input].c_str(),
                   std::to_string(warning.line).c_str(),
                   ConsoleText(FormatText(Translate("warning: %s"), warning.text.c_str())).c_str());
    }
    // Those not listed may be in any of several files, and are counted without a name.
    const std::string where = options.names.size() == 1 ? options.names.front() + ": " : std::string();
    for (std::size_t kind = 0; kind < checks.countByKind.size(); ++kind) {
        std::size_t listed = 0;
        for (const StatementWarning& warning : checks.warnings)
            listed += static_cast<std::size_t>(warning.kind) == kind ? 1 : 0;
        if (checks.countByKind[kind] > listed) {
            const std::size_t more = checks.countByKind[kind] - listed;
            PrintError("%s: %s%s\n", kProgram, where.c_str(),
                       ConsoleText(FormatText(TranslatePlural(kWarningKinds[kind].moreNotListed.singular,
                                                                     kWarningKinds[kind].moreNotListed.plural, more),
                                              std::to_string(more).c_str()))
                           .c_str());
        }
    }
    return checks.aboutTheRows();
}

} // namespace

int main(int argc, char** argv)
{
    UseUserLanguage();
    SetBinaryStandardStreams();
    // From here on every argument is UTF-8, whatever the system's own code page.
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char*> utf8Argv{argv[0]};
    for (std::string& argument : arguments)
        utf8Argv.push_back(argument.data());
    utf8Argv.push_back(nullptr);

    Options options;
    switch (ParseArguments(static_cast<int>(utf8Argv.size()) - 1, utf8Argv.data(), options)) {
    case ParseOutcome::Exit:
        return 0;
    case ParseOutcome::UsageError:
        return 2;
    case ParseOutcome::Run:
        break;
    }

    ConvertStatus status;
    MergedStatement statement;
    {
        std::vector<Download> downloads(options.csvs.size());
        for (std::size_t i = 0; i < options.csvs.size() && status.ok(); ++i) {
            downloads[i].name = options.names[i];
            if (options.csvs[i] == "-")
                status = ReadStatement(stdin, downloads[i].list);
            else
                status = ReadStatementFile(PathFromUtf8(options.csvs[i]), downloads[i].list);
            status.input = i;
        }
        if (status.ok())
            status = MergeDownloads(downloads, statement);
        if (!status.ok())
            return Fail(options, status);
    }

    const ConvParam param{options.account};
    // The statement that OUT holds now is read before anything replaces it.
    std::optional<StatementEnd> earlier;
    if (options.output != "-")
        earlier = ReadEarlierStatement(PathFromUtf8(options.output), statement.list.bank(), param);
    if (options.newOnly && earlier) {
        KeepRecordsAfter(statement, LastOf(*earlier));
        if (statement.list.empty()) {
            // TRANSLATORS: %s is the date of the earlier statement's last transaction.
            return Fail(options,
                        {ConvertError::NoTransactions, 0,
                         FormatText(Translate("no transaction after the earlier statement's last one, of %s; it "
                                              "stays as it was"),
                                    PlainDate(earlier->lastTime).c_str())},
                        &options.output);
        }
    }

    const std::size_t warnings = ReportWarnings(options, statement, earlier);
    // The files are sound: the warnings stopped the conversion because the user asked for that, and
    // the line says so rather than calling a file broken.
    if (options.strict && warnings != 0) {
        // TRANSLATORS: %s is the number of warnings, then the option's name, --strict.
        const std::string where = options.names.size() == 1 ? options.names.front() + ": " : std::string();
        PrintError("%s: %s%s\n", kProgram, where.c_str(),
                   ConsoleText(FormatText(TranslatePlural("conversion stopped by %s warning, as %s asks",
                                                          "conversion stopped by %s warnings, as %s asks", warnings),
                                          std::to_string(warnings).c_str(), "--strict"))
                       .c_str());
        return 1;
    }

    if (options.output == "-") {
        status = WriteStatement(stdout, statement.list, param);
    } else {
        status = WriteStatementFile(PathFromUtf8(options.output), statement.list, param);
    }
    if (!status.ok())
        return Fail(options, status);
    if (!status.reason.empty())
        PrintError("%s: %s: %s\n", kProgram, options.output.c_str(),
                   ConsoleText(FormatText(Translate("warning: %s"), status.reason.c_str())).c_str());
    return 0;
}
