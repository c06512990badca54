// The two log writers on a full 50000-record log, each next to one raw write
// of the same bytes; prints how many times slower than the raw write each
// writer is (goal: within 4 times).
#include "log/log_writers.h"
#include "log/save_path_prompt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace ampertrace;

namespace
{

const StampText kStamp{"2024-05-03", "14:07:09"};

const ReadingLog &fullLog()
{
    static const ReadingLog *log = [] {
        auto *full = new ReadingLog;
        const char *functions[] = {"Voltage", "Resistance", "Duty Cycle", "Current"};
        const char *units[] = {"V", "kΩ", "%", "mA"};
        for (std::int32_t i = 1; i <= ReadingLog::kCapacity; ++i) {
            DataRecord &r = full->record(full->openNextRecord());
            const double value = (i % 4000 - 2000) / 1000.0 + 0.0005 * (i % 7);
            r.value = value;
            r.function = functions[i % 4];
            r.unit = units[i % 4];
            char data[16];
            std::snprintf(data, sizeof data, "%07.3f", value);
            r.data = (i % 997 == 0) ? ".OL" : data;
            char time[32];
            std::snprintf(time, sizeof time, "2024-05-03\\%02d:%02d:%02d", 14 + i / 7200,
                          (i / 120) % 60, (i / 2) % 60);
            r.time = time;
        }
        return full;
    }();
    return *log;
}

const fs::path &benchDir()
{
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "ampertrace-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// One plain write of the bytes: create or empty the file, write, close.
void rawWrite(const fs::path &path, const std::string &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::setvbuf(file, nullptr, _IONBF, 0);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);
}

void BM_RawWrite_TextReportBytes(benchmark::State &state)
{
    const std::string bytes = textReportContent(fullLog(), kDataReportTitle, kStamp);
    const fs::path path = benchDir() / "raw.txt";
    for (auto _ : state)
        rawWrite(path, bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_WriteTextReport(benchmark::State &state)
{
    const ReadingLog &log = fullLog();
    const FixedStampClock clock(kStamp);
    const fs::path path = benchDir() / "report.txt";
    for (auto _ : state) {
        if (!writeTextReport(log, path, kDataReportTitle, clock))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_RawWrite_CsvBytes(benchmark::State &state)
{
    const std::string bytes = csvExportContent(fullLog());
    const fs::path path = benchDir() / "raw.csv";
    for (auto _ : state)
        rawWrite(path, bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void BM_WriteCsvExport(benchmark::State &state)
{
    const ReadingLog &log = fullLog();
    const fs::path path = benchDir() / "export.csv";
    for (auto _ : state) {
        if (!writeCsvExport(log, path))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

BENCHMARK(BM_RawWrite_TextReportBytes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteTextReport)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RawWrite_CsvBytes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_WriteCsvExport)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Prints the usual table and keeps each benchmark's median time for the
// ratios: a single file write varies a lot with the page cache.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char *writer, const char *raw) {
        const auto w = reporter.times.find(writer);
        const auto r = reporter.times.find(raw);
        if (w == reporter.times.end() || r == reporter.times.end() || r->second <= 0)
            return;
        const double x = w->second / r->second;
        std::printf("%-20s %.2fx the raw write of its bytes (goal: within 4x) %s\n", writer, x,
                    x <= 4.0 ? "ok" : "TOO SLOW");
    };
    ratio("BM_WriteTextReport", "BM_RawWrite_TextReportBytes");
    ratio("BM_WriteCsvExport", "BM_RawWrite_CsvBytes");

    std::error_code ignored;
    fs::remove_all(benchDir(), ignored);
    return 0;
}
