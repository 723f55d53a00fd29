// Microbenchmarks of the three stages of a conversion, on a statement made in memory so that no
// file and no disk cache takes part: reading the CSV into records, turning CP932 into UTF-8, and
// writing the OFX statement.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "BufferedWriter.h"
#include "ByteSource.h"
#include "Cp932.h"
#include "JNBTransaction.h"
#include "OfxWriter.h"
#include "StatementReader.h"
#include "TransactionList.h"

namespace {

struct Description {
    std::string_view cp932;
    bool paidOut;
};

// The kinds of line an account sees, in CP932 as the bank writes them; one name carries the "&"
// that the writer has to escape.
constexpr Description kDescriptions[] = {
    {"\x90\x55\x8D\x9E\x20\x83\x84\x83\x7D\x83\x5F\x20\x83\x5E\x83\x8D\x83\x45", false}, // 振込 ヤマダ タロウ
    {"\xCC\xD8\xBA\xD0\x20\xBD\xBD\xDE\xB7\x20\xCA\xC5\xBA", false}, // ﾌﾘｺﾐ ｽｽﾞｷ ﾊﾅｺ
    {"\x97\x98\x91\xA7", false},                                     // 利息
    {"\x90\x55\x8D\x9E\x20\x83\x4A\x81\x6A\x83\x41\x83\x49\x83\x6F\x26\x83\x70\x81\x5B\x83\x67\x83"
     "\x69\x81\x5B\x83\x59",
     false}, // 振込 カ）アオバ&パートナーズ
    {"\x82\x60\x82\x73\x82\x6C\x88\xF8\x8F\x6F\x82\xB5\x20\x83\x5A\x83\x75\x83\x93\x8B\xE2\x8D\x73",
     true}, // ＡＴＭ引出し セブン銀行
    {"\x83\x66\x83\x72\x83\x62\x83\x67\x20\x82\x60\x82\x6C\x82\x60\x82\x79\x82\x6E\x82\x6D",
     true},                                                                         // デビット ＡＭＡＺＯＮ
    {"\x8C\xFB\x8D\xC0\x90\x55\x91\xD6\x20\x93\x64\x8B\x43\x97\xBF\x8B\xE0", true}, // 口座振替 電気料金
    {"\x90\x55\x8D\x9E\x20\x83\x54\x83\x67\x83\x45\x20\x83\x6E\x83\x69\x83\x52", true}, // 振込 サトウ ハナコ
};

void PutQuoted(std::string& out, std::string_view text, bool comma = true)
{
    out += '"';
    out += text;
    out += comma ? "\"," : "\"";
}

std::string TwoDigits(int value)
{
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// A bank file of `lines` transactions with CRLF line ends: three a day, a running balance that
// never goes below zero. Fixed seed, so every run measures the same bytes.
std::string MakeCsv(int lines)
{
    std::mt19937 random(20150101);
    std::string csv(JNBTransaction().Header());
    csv += "\r\n";
    csv.reserve(static_cast<std::size_t>(lines) * 90 + csv.size());
    std::int64_t balance = 300000;
    for (int i = 0; i < lines; ++i) {
        const Description& text = kDescriptions[random() % std::size(kDescriptions)];
        const std::int64_t amount = 100 + random() % 50000;
        const bool paidOut = text.paidOut && amount <= balance;
        balance += paidOut ? -amount : amount;
        const int day = i / 3;
        PutQuoted(csv, std::to_string(2015 + day / 372));
        PutQuoted(csv, TwoDigits(day / 31 % 12 + 1));
        PutQuoted(csv, TwoDigits(day % 31 + 1));
        PutQuoted(csv, TwoDigits(9 + i % 3 * 4));
        PutQuoted(csv, TwoDigits(static_cast<int>(random() % 60)));
        PutQuoted(csv, TwoDigits(static_cast<int>(random() % 60)));
        PutQuoted(csv, std::to_string(i + 1));
        // A withdrawal that would overdraw the account comes in as a deposit instead.
        PutQuoted(csv, paidOut || !text.paidOut ? text.cp932 : kDescriptions[0].cp932);
        PutQuoted(csv, paidOut ? std::to_string(amount) : "");
        PutQuoted(csv, paidOut ? "" : std::to_string(amount));
        PutQuoted(csv, std::to_string(balance), false);
        csv += "\r\n";
    }
    return csv;
}

const std::string& Csv(int lines)
{
    static const std::string small = MakeCsv(1000);
    static const std::string large = MakeCsv(100000);
    return lines == 1000 ? small : large;
}

void BM_Read(benchmark::State& state)
{
    const std::string& csv = Csv(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TransactionList list;
        MemorySource source(csv);
        ConvertStatus status = Read(source, list);
        if (!status.ok() || list.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("the generated file did not read");
        benchmark::DoNotOptimize(list.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Read)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The reader converts one description at a time, so that is the pattern measured here.
void BM_ToUtf8Descriptions(benchmark::State& state)
{
    std::string out;
    std::size_t bytes = 0;
    for (const Description& text : kDescriptions)
        bytes += text.cp932.size();
    for (auto _ : state) {
        out.clear();
        for (const Description& text : kDescriptions)
            ToUtf8(text.cp932, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(kDescriptions)));
}
BENCHMARK(BM_ToUtf8Descriptions);

// A whole file in one call: the same work iconv does in run.sh, so the two compare as MB/s.
void BM_ToUtf8WholeFile(benchmark::State& state)
{
    const std::string& csv = Csv(100000);
    std::string out;
    for (auto _ : state) {
        out.clear();
        ToUtf8(csv, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_ToUtf8WholeFile)->Unit(benchmark::kMicrosecond);

void WriteInMemory(const TransactionList& list, const ConvParam& param, std::string& ofx)
{
    ofx.clear();
    StringSink sink(ofx);
    BufferedWriter out(sink);
    WriteOfx(out, list, param);
    out.flush();
}

void BM_WriteOfx(benchmark::State& state)
{
    TransactionList list;
    MemorySource source(Csv(static_cast<int>(state.range(0))));
    if (!Read(source, list).ok()) {
        state.SkipWithError("the generated file did not read");
        return;
    }
    const ConvParam param{"1234567"};
    std::string ofx;
    for (auto _ : state) {
        WriteInMemory(list, param, ofx);
        benchmark::DoNotOptimize(ofx.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ofx.size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteOfx)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Reader and writer together, the converter's work without the files.
void BM_ReadAndWrite(benchmark::State& state)
{
    const std::string& csv = Csv(100000);
    const ConvParam param{"1234567"};
    std::string ofx;
    for (auto _ : state) {
        TransactionList list;
        MemorySource source(csv);
        if (!Read(source, list).ok())
            state.SkipWithError("the generated file did not read");
        WriteInMemory(list, param, ofx);
        benchmark::DoNotOptimize(ofx.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * csv.size()));
}
BENCHMARK(BM_ReadAndWrite)->Unit(benchmark::kMillisecond);

} // namespace
