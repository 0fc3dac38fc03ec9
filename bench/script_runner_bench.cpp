// The script runner and the trace log at the machine's limit: each figure next to a
// reference measured in the same run (the system's wc -l and a memchr line count of the same
// file, one connection, a plain C append loop).
#include "database/script_runner.h"

#include "database/script_splitter.h"
#include "foundation/file_io.h"
#include "foundation/trace_log.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zuna {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;

// A settings file as administrators keep it: a few sections, no trace priority.
constexpr const char *kSettings = "[SQL]\r\nCommandTimeout=7000\r\nBEZVLAKNA=0\r\n"
                                  "[INSTAL]\r\nServer=srv\\SQL2017\r\nUser=sa\r\n"
                                  "[DEBUG]\r\nPriorita=\r\n";

// One procedure of about lineCount lines as the install database stores it; every other
// procedure has LF line ends, the rest CR LF.
void appendProcedure(std::string &script, int number, int lineCount)
{
    const std::string id = std::to_string(number);
    const char *end = number % 2 ? "\n" : "\r\n";
    const auto line = [&](const std::string &text) {
        script += text;
        script += end;
    };
    line("CREATE PROCEDURE dbo.ZP_Doklad" + id + " @IdDokladu int, @Uzivatel varchar(50) AS");
    line("BEGIN");
    line("  SET NOCOUNT ON");
    for (int i = 0; i < lineCount; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            line("  UPDATE C0" + n + " SET STAV = 2, ZMENIL = @Uzivatel WHERE ID = @IdDokladu");
            break;
        case 1:
            line("  SELECT @Pocet = count(*) FROM C1" + n + " WHERE NAZEV LIKE '%' + @Uzivatel + '%'");
            break;
        case 2:
            line("");
            break;
        case 3:
            line("  IF @@ERROR <> 0 RAISERROR ('Chyba pri zpracovani dokladu " + n + "', 16, 1)");
            break;
        default:
            line("    INSERT INTO C2" + n + " (ID, DATUM) SELECT ID, getdate() FROM C3" + n);
            break;
        }
    }
    line("END");
    line("GO");
}

std::string procedureScript(int procedures, int linesEach)
{
    std::string script;
    for (int i = 0; i < procedures; ++i)
        appendProcedure(script, i, linesEach);
    return script;
}

// The scripts live as files in one folder for the whole run.
struct ScriptFiles {
    test::TempDir dir;
    std::string text20; // about 20 MB, 5,000 procedures, 390,000 lines
    std::string path20;
    std::string path200;

    ScriptFiles() : text20(procedureScript(5000, 74)), path20(dir.file("procedures20.sql")),
                    path200(dir.file("procedures200.sql"))
    {
        test::writeFile(path20, text20);
        std::ofstream big(path200, std::ios::binary);
        for (int i = 0; i < 10; ++i)
            big << text20;
    }
};

ScriptFiles &files()
{
    static ScriptFiles instance;
    return instance;
}

double secondsOf(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// wc -l: LF counted with memchr over the file read in blocks of 1 MiB.
std::size_t countLinesLikeWc(const std::string &path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    static std::vector<char> block(1024 * 1024);
    std::size_t lines = 0;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), in.get())) > 0;) {
        const char *pos = block.data();
        const char *end = pos + n;
        while ((pos = static_cast<const char *>(std::memchr(pos, '\n', static_cast<std::size_t>(end - pos))))) {
            ++lines;
            ++pos;
        }
    }
    return lines;
}

extern "C" char **environ;

// CPU time (user + system) of the system's wc -l as a child process; its own start is in it.
double wcProcessCpuSeconds(const std::string &path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "wc", option = "-l", file = path;
    char *argv[] = {program.data(), option.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return 0;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::size_t splitFile(const std::string &path, std::size_t *largestBatch = nullptr)
{
    std::size_t batches = 0;
    auto rest = splitScriptFile(path, [&](std::string &batch, std::size_t) {
        benchmark::DoNotOptimize(batch.data());
        if (largestBatch && batch.size() > *largestBatch)
            *largestBatch = batch.size();
        ++batches;
    });
    benchmark::DoNotOptimize(rest);
    return batches;
}

// Splitter and wc -l interleaved in every iteration: the ratio is of the same file, the same
// cache state, the same moment of the machine.
void BM_SplitFileAgainstWc(benchmark::State &state)
{
    const std::string &path = files().path20;
    splitFile(path);
    double wcSeconds = 0;
    double splitSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto wcStart = Clock::now();
        benchmark::DoNotOptimize(countLinesLikeWc(path));
        wcSeconds += secondsOf(Clock::now() - wcStart);
        state.ResumeTiming();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(splitFile(path));
        splitSeconds += secondsOf(Clock::now() - start);
    }
    state.counters["wc_ms"] = benchmark::Counter(wcSeconds * 1000 / static_cast<double>(state.iterations()));
    state.counters["ratio_to_wc"] = benchmark::Counter(splitSeconds / wcSeconds);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_SplitFileAgainstWc)->Unit(benchmark::kMillisecond);

std::size_t splitText(std::string_view text)
{
    std::size_t batches = 0;
    benchmark::DoNotOptimize(splitScriptText(text, [&](std::string &batch, std::size_t) {
        benchmark::DoNotOptimize(batch.data());
        ++batches;
    }));
    return batches;
}

// The path the program takes (the script read whole from the install database, split in
// memory) against the system's wc -l of the same text as a file, interleaved, in CPU time
// (a shared machine's load stretches wall time, and a process start most of all); the CPU
// time of a wc -l of an empty file (the process start) is taken off.
void BM_SplitTextAgainstRealWc(benchmark::State &state)
{
    const std::string &path = files().path20;
    const std::string empty = files().dir.file("empty.sql");
    test::writeFile(empty, "");
    double wcSeconds = 0;
    double startSeconds = 0;
    double splitSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wcSeconds += wcProcessCpuSeconds(path);
        startSeconds += wcProcessCpuSeconds(empty);
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        benchmark::DoNotOptimize(splitText(files().text20));
        splitSeconds += threadCpuSeconds() - start;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["wc_ms"] = benchmark::Counter((wcSeconds - startSeconds) * 1000 / n);
    state.counters["wc_start_ms"] = benchmark::Counter(startSeconds * 1000 / n);
    state.counters["ratio_to_wc"] = benchmark::Counter(splitSeconds / (wcSeconds - startSeconds));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(files().text20.size()));
}
BENCHMARK(BM_SplitTextAgainstRealWc)->Unit(benchmark::kMillisecond)->Iterations(20);

// Kilobytes of a field of /proc/self/status.
double statusMiB(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string name;
    double kb = 0;
    std::string rest;
    while (in >> name) {
        if (name == field && in >> kb)
            return kb / 1024.0;
        std::getline(in, rest);
    }
    return 0;
}

// Peak resident memory of one split, above what the process held before it (the peak is
// reset first), next to the largest batch.
void splitMemory(benchmark::State &state, const std::string &path)
{
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = statusMiB("VmRSS:");
        std::size_t largest = 0;
        benchmark::DoNotOptimize(splitFile(path, &largest));
        state.counters["peak_extra_MiB"] = benchmark::Counter(statusMiB("VmHWM:") - before);
        state.counters["largest_batch_MiB"] = benchmark::Counter(static_cast<double>(largest) / kMiB);
        state.counters["script_MiB"] = benchmark::Counter(static_cast<double>(fs::file_size(path)) / kMiB);
    }
}

void BM_SplitMemory20MB(benchmark::State &state)
{
    splitMemory(state, files().path20);
}
BENCHMARK(BM_SplitMemory20MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SplitMemory200MB(benchmark::State &state)
{
    splitMemory(state, files().path200);
}
BENCHMARK(BM_SplitMemory200MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// The program's path: the script arrives whole (as a value of the install database's row),
// is held while it is split in memory. Peak above the process before the text was read.
void textMemory(benchmark::State &state, const std::string &path)
{
    for (auto _ : state) {
        // Heap freed by the earlier benchmarks would otherwise hold the text unseen.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const double before = statusMiB("VmRSS:");
        std::string text(fs::file_size(path), '\0');
        std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
        benchmark::DoNotOptimize(splitText(text));
        state.counters["peak_extra_MiB"] = benchmark::Counter(statusMiB("VmHWM:") - before);
        state.counters["script_MiB"] = benchmark::Counter(static_cast<double>(text.size()) / kMiB);
    }
}

void BM_SplitTextMemory20MB(benchmark::State &state)
{
    textMemory(state, files().path20);
}
BENCHMARK(BM_SplitTextMemory20MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SplitTextMemory200MB(benchmark::State &state)
{
    textMemory(state, files().path200);
}
BENCHMARK(BM_SplitTextMemory200MB)->Unit(benchmark::kMillisecond)->Iterations(1);

// A run against the fake server with the data connection open; the settings file was last
// changed long before, as in a real run.
struct Run {
    explicit Run(bool trace)
    {
        t.setIni(trace ? "[DEBUG]\r\nPriorita=9\r\n" : kSettings);
        fs::last_write_time(t.ctx.state.settingsPath, fs::file_time_type::clock::now() - std::chrono::hours(1));
        t.ctx.state.TichyRezim = true;
        auto &data = t.ctx.state.ADC_data;
        data = server.factory().create();
        data->setConnectionString("Driver={FreeTDS};Server={s};Database={zIvuz_A};UID={sa};PWD={x}");
        data->setCommandTimeout(7000);
        (void)data->open();
    }

    test::FakeSqlServer server;
    test::TestContext t{&server.factory()};
};

std::int64_t goLines(std::string_view script)
{
    std::int64_t count = 0;
    splitScriptText(script, [&](std::string &, std::size_t) { ++count; });
    return count;
}

void dispatch(benchmark::State &state, const std::string &script, bool threads, bool trace)
{
    Run run(trace);
    for (auto _ : state) {
        benchmark::DoNotOptimize(parserSQL(run.t.ctx, std::string_view(script), 10, threads));
        state.PauseTiming();
        run.server.clearStatements();
        fs::remove(runLogPath(run.t.ctx.state));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
    state.SetItemsProcessed(state.iterations() * goLines(script));
}

// Split and dispatch with no server delay, tracing off (the setting of every run).
void BM_DispatchOneConnection(benchmark::State &state)
{
    dispatch(state, files().text20, false, false);
}
BENCHMARK(BM_DispatchOneConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DispatchWorkers(benchmark::State &state)
{
    dispatch(state, files().text20, true, false);
}
BENCHMARK(BM_DispatchWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// A server round trip of 2 ms per batch: four workers against the data connection alone.
const std::string &roundTripScript()
{
    static const std::string script = procedureScript(400, 62);
    return script;
}

void roundTrip(benchmark::State &state, bool threads)
{
    Run run(false);
    run.server.setDelay(std::chrono::milliseconds(2));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parserSQL(run.t.ctx, std::string_view(roundTripScript()), 10, threads));
        state.PauseTiming();
        run.server.clearStatements();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 400);
}

void BM_RoundTrip2msOneConnection(benchmark::State &state)
{
    roundTrip(state, false);
}
BENCHMARK(BM_RoundTrip2msOneConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RoundTrip2msWorkers(benchmark::State &state)
{
    roundTrip(state, true);
}
BENCHMARK(BM_RoundTrip2msWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every line traced ([DEBUG] Priorita=9): each worker line is handed to the UI thread, which
// writes it; the hand-off wakes that thread at once, also while it sleeps on a full queue
// (argument: the server's round trip in ms).
void traced(benchmark::State &state, bool threads)
{
    Run run(true);
    run.server.setDelay(std::chrono::milliseconds(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parserSQL(run.t.ctx, std::string_view(roundTripScript()), 10, threads));
        state.PauseTiming();
        run.server.clearStatements();
        fs::remove(runLogPath(run.t.ctx.state));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 400);
}

void BM_TracedDispatchOneConnection(benchmark::State &state)
{
    traced(state, false);
}
BENCHMARK(BM_TracedDispatchOneConnection)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TracedDispatchWorkers(benchmark::State &state)
{
    traced(state, true);
}
BENCHMARK(BM_TracedDispatchWorkers)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Trace lines with [DEBUG] Priorita=9 at a given size of the process (argument: MiB of
// touched heap held meanwhile).
void BM_TracedLogLine(benchmark::State &state)
{
    const auto ballast = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    auto held = std::make_unique<char[]>(ballast + 1);
    std::memset(held.get(), 1, ballast + 1);
    Run run(true);
    for (auto _ : state)
        _log(run.t.ctx, "Zacatek prikazu je CREATE PROCEDURE dbo.ZP_Doklad1 @IdDokladu int AS", "9");
    state.SetItemsProcessed(state.iterations());
    state.counters["process_MiB"] = benchmark::Counter(statusMiB("VmRSS:"));
    benchmark::DoNotOptimize(held[ballast]);
}
BENCHMARK(BM_TracedLogLine)->Arg(4)->Arg(200)->Unit(benchmark::kMicrosecond);

// The reference: C fopen/fputs/fclose per line.
void BM_CAppendLoop(benchmark::State &state)
{
    test::TempDir dir;
    const std::string path = dir.file("loop.log");
    for (auto _ : state) {
        std::FILE *file = std::fopen(path.c_str(), "ab");
        std::fputs("17.12.2026 22.00.00.000  [ Memory: 12,3 MB ] Zacatek prikazu je CREATE PROCEDURE dbo.ZP_Doklad1 "
                   "@IdDokladu int AS \r\n",
                   file);
        std::fclose(file);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CAppendLoop)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zuna

BENCHMARK_MAIN();
