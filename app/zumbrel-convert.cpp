// zumbrel-convert: the conversion without a window, for scripts and machines without a display.
//
//   zumbrel-convert [--account ID] [-o OUT] CSV
//
// CSV and OUT may be '-' for standard input and output, as for any filter.
// Exit status: 0 on success, 1 when the conversion fails, 2 on a usage error.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConvertStatement.h"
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
    // descriptions three spaces or more after the option; the line of the exit statuses lists each
    // status as a number followed by a space.
    "Usage: zumbrel-convert [--account ID] [-o OUT] CSV\n"
    "Converts a Japan Net Bank transaction history (CSV, Shift-JIS) into an OFX bank statement.\n"
    "CSV '-' reads the history from standard input.\n"
    "\n"
    "  --account ID       account number written into the statement (default: empty)\n"
    "  -o, --output OUT   where to write the statement; '-' or none: standard output\n"
    "  --strict           refuse the file when an integrity check warns (see below)\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Warnings on standard error, which leave the statement as it is: a balance that is not the\n"
    "previous balance plus the amount (a line lost or misread), two transactions with the same id\n"
    "(importers drop one as a duplicate), a date before the one above it.\n"
    "Exit status: 0 converted, 1 conversion failed, 2 usage error.\n"
    "OUT is replaced only by a whole statement: a failure leaves an earlier OUT as it was and no\n"
    "temporary file. Where OUT's folder does not let it be replaced (a folder you may not write,\n"
    "another user's OUT in a sticky folder, an OUT that is a mount point), OUT cannot be opened and\n"
    "stays as it was. A pipe or device is written as it is (see the manual).\n"
    "On Windows, name the statement with -o: Windows PowerShell 5.1 re-encodes what '>' redirects\n"
    "as UTF-16, and the statement's Japanese text is lost.\n");

struct Options {
    std::string account;
    std::string output = "-";
    std::string csv;
    bool strict = false;
};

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

ParseOutcome UsageError(const std::string& problem)
{
    PrintError("%s: %s\n%s", kProgram, problem.c_str(), ConsoleText(Translate(kUsage)).c_str());
    return ParseOutcome::UsageError;
}

// Takes an option's value from "--name=VALUE" or from the next argument.
bool TakeValue(std::string_view arg, std::string_view name, int& i, int argc, char** argv, std::string& value)
{
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return true;
    }
    if (i + 1 >= argc)
        return false;
    value = argv[++i];
    return true;
}

ParseOutcome ParseArguments(int argc, char** argv, Options& options)
{
    std::optional<std::string> csv;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto is = [&](std::string_view name) {
            return arg == name || (name.starts_with("--") && arg.starts_with(std::string(name) + "="));
        };
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            if (csv)
                return UsageError(ConsoleText(Translate("only one CSV file can be converted at a time")));
            csv = std::string(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(ConsoleText(Translate(kUsage)).c_str(), stdout);
            return ParseOutcome::Exit;
        } else if (arg == "--version") {
            std::printf("%s %s\n", kProgram, ZUMBREL_VERSION);
            return ParseOutcome::Exit;
        } else if (arg == "--strict") {
            options.strict = true;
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
    if (!csv || csv->empty())
        return UsageError(ConsoleText(Translate("no CSV file given")));
    // An empty name is no file at all; caught here, before anything is read or written.
    if (options.output.empty())
        return UsageError(ConsoleText(Translate("the output file name is empty")));
    options.csv = *csv;
    return ParseOutcome::Run;
}

bool ReadsStandardInput(const Options& options)
{
    return options.csv == "-";
}

// The input as messages name it: its name as given, or a text for standard input.
std::string InputName(const Options& options)
{
    return ReadsStandardInput(options) ? ConsoleText(Translate("(standard input)")) : options.csv;
}

int Fail(const Options& options, const ConvertStatus& status)
{
    std::string where;
    if (status.error == ConvertError::BadFormat || status.error == ConvertError::CannotOpenCsv ||
        status.error == ConvertError::NoTransactions) {
        where = InputName(options) + (status.line != 0 ? ":" + std::to_string(status.line) : "") + ": ";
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

// The line that ends a kind's warnings when more of them were found than listed.
const char* MoreNotListed(WarningKind kind, std::size_t more)
{
    switch (kind) {
    case WarningKind::BalanceGap:
        return TranslatePlural("warning: %s more balance gap not listed", "warning: %s more balance gaps not listed",
                               more);
    case WarningKind::DuplicateFitId:
        return TranslatePlural("warning: %s more duplicate transaction id not listed",
                               "warning: %s more duplicate transaction ids not listed", more);
    case WarningKind::MemoCut:
        return TranslatePlural("warning: %s more description cut short not listed",
                               "warning: %s more descriptions cut short not listed", more);
    case WarningKind::DateBackwards:
        break;
    }
    return TranslatePlural("warning: %s more date going backwards not listed",
                           "warning: %s more dates going backwards not listed", more);
}

// Prints the integrity warnings; returns how many there were.
std::size_t ReportWarnings(const Options& options, const TransactionList& list)
{
    const StatementCheckResult checks = CheckStatement(list);
    for (const StatementWarning& warning : checks.warnings) {
        PrintError("%s: %s:%s: %s\n", kProgram, InputName(options).c_str(), std::to_string(warning.line).c_str(),
                   ConsoleText(FormatText(Translate("warning: %s"), warning.text.c_str())).c_str());
    }
    for (std::size_t kind = 0; kind < checks.countByKind.size(); ++kind) {
        std::size_t listed = 0;
        for (const StatementWarning& warning : checks.warnings)
            listed += static_cast<std::size_t>(warning.kind) == kind ? 1 : 0;
        if (checks.countByKind[kind] > listed) {
            const std::size_t more = checks.countByKind[kind] - listed;
            PrintError("%s: %s: %s\n", kProgram, InputName(options).c_str(),
                       ConsoleText(FormatText(MoreNotListed(static_cast<WarningKind>(kind), more),
                                              std::to_string(more).c_str()))
                           .c_str());
        }
    }
    return checks.total();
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

    TransactionList list;
    ConvertStatus status;
    if (ReadsStandardInput(options))
        status = ReadStatement(stdin, list);
    else
        status = ReadStatementFile(PathFromUtf8(options.csv), list);
    if (!status.ok())
        return Fail(options, status);

    const std::size_t warnings = ReportWarnings(options, list);
    if (options.strict && warnings != 0) {
        return Fail(options, {ConvertError::BadFormat, 0,
                              FormatText(TranslatePlural("%s integrity warning with %s",
                                                         "%s integrity warnings with %s", warnings),
                                         std::to_string(warnings).c_str(), "--strict")});
    }

    const ConvParam param{options.account};
    if (options.output == "-") {
        status = WriteStatement(stdout, list, param);
    } else {
        status = WriteStatementFile(PathFromUtf8(options.output), list, param);
    }
    if (!status.ok())
        return Fail(options, status);
    if (!status.reason.empty())
        PrintError("%s: %s: %s\n", kProgram, options.output.c_str(),
                   ConsoleText(FormatText(Translate("warning: %s"), status.reason.c_str())).c_str());
    return 0;
}
