// Script runner throughput on a generated stored-procedure script against the fake server.
#include "database/script_runner.h"

#include "database/script_splitter.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include "foundation/trace_log.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include <string>
#include <vector>

namespace zuna {
namespace {

using Lines = std::vector<std::string>;

// A settings file as administrators keep it: a few sections, no trace priority.
constexpr const char *kSettings = "[SQL]\r\nCommandTimeout=7000\r\nBEZVLAKNA=0\r\n"
                                  "[INSTAL]\r\nServer=srv\\SQL2017\r\nUser=sa\r\n"
                                  "[DEBUG]\r\nPriorita=\r\n";

// One procedure of about lineCount lines as the install database stores it.
void appendProcedure(Lines &script, int number, int lineCount)
{
    const std::string id = std::to_string(number);
    script.push_back("CREATE PROCEDURE dbo.ZP_Doklad" + id + " @IdDokladu int, @Uzivatel varchar(50) AS");
    script.push_back("BEGIN");
    script.push_back("  SET NOCOUNT ON");
    for (int i = 0; i < lineCount; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            script.push_back("  UPDATE C0" + n + " SET STAV = 2, ZMENIL = @Uzivatel WHERE ID = @IdDokladu");
            break;
        case 1:
            script.push_back("  SELECT @Pocet = count(*) FROM C1" + n + " WHERE NAZEV LIKE '%' + @Uzivatel + '%'");
            break;
        case 2:
            script.push_back("");
            break;
        case 3:
            script.push_back("  IF @@ERROR <> 0 RAISERROR ('Chyba pri zpracovani dokladu " + n + "', 16, 1)");
            break;
        default:
            script.push_back("    INSERT INTO C2" + n + " (ID, DATUM) SELECT ID, getdate() FROM C3" + n);
            break;
        }
    }
    script.push_back("END");
    script.push_back("GO");
}

Lines procedureScript(int procedures, int linesEach)
{
    Lines script;
    script.reserve(static_cast<std::size_t>(procedures) * (linesEach + 4));
    for (int i = 0; i < procedures; ++i)
        appendProcedure(script, i, linesEach);
    return script;
}

std::int64_t scriptBytes(const Lines &script)
{
    std::int64_t bytes = 0;
    for (const std::string &line : script)
        bytes += static_cast<std::int64_t>(line.size()) + 2;
    return bytes;
}

std::int64_t goLines(const Lines &script)
{
    std::int64_t count = 0;
    for (const std::string &line : script)
        count += isGoLine(line) ? 1 : 0;
    return count;
}

// About 20 MB in 5000 batches.
const Lines &bigScript()
{
    static const Lines script = procedureScript(5000, 70);
    return script;
}

// About 2 MB in 500 batches, for the slow traced run.
const Lines &smallScript()
{
    static const Lines script = procedureScript(500, 70);
    return script;
}

// A run against the fake server with the data connection open.
struct Run {
    explicit Run(bool trace)
    {
        t.setIni(trace ? "[DEBUG]\r\nPriorita=9\r\n" : kSettings);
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

void runScript(benchmark::State &state, const Lines &script, bool threads, bool trace)
{
    Run run(trace);
    for (auto _ : state) {
        benchmark::DoNotOptimize(parserSQL(run.t.ctx, script, 10, threads));
        state.PauseTiming();
        run.server.clearStatements();
        std::filesystem::remove(runLogPath(run.t.ctx.state));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * scriptBytes(script));
    state.SetItemsProcessed(state.iterations() * goLines(script));
}

// (a) splitting alone: the lower bound of the runner's own cost.
void BM_SplitOnly(benchmark::State &state)
{
    const Lines &script = bigScript();
    for (auto _ : state) {
        std::size_t batches = 0;
        std::string rest = splitBatches(script, [&](std::string &batch, std::size_t) {
            benchmark::DoNotOptimize(batch.data());
            ++batches;
        });
        benchmark::DoNotOptimize(rest);
        benchmark::DoNotOptimize(batches);
    }
    state.SetBytesProcessed(state.iterations() * scriptBytes(script));
}
BENCHMARK(BM_SplitOnly)->Unit(benchmark::kMillisecond);

// (a) split and dispatch with no server delay, tracing off (the setting of every run).
void BM_DispatchOneThread(benchmark::State &state)
{
    runScript(state, bigScript(), false, false);
}
BENCHMARK(BM_DispatchOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DispatchWorkers(benchmark::State &state)
{
    runScript(state, bigScript(), true, false);
}
BENCHMARK(BM_DispatchWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// (a) the same with [DEBUG] Priorita=9 (every batch is logged twice), on a tenth of the script.
void BM_DispatchOneThreadTraced(benchmark::State &state)
{
    runScript(state, smallScript(), false, true);
}
BENCHMARK(BM_DispatchOneThreadTraced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same on the workers: every line is handed to the UI thread, which writes it.
void BM_DispatchWorkersTraced(benchmark::State &state)
{
    runScript(state, smallScript(), true, true);
}
BENCHMARK(BM_DispatchWorkersTraced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// (b) a server round trip of 2 ms per batch: workers against the data connection alone.
void runWithDelay(benchmark::State &state, bool threads)
{
    static const Lines script = procedureScript(400, 62);
    Run run(false);
    run.server.setDelay(std::chrono::milliseconds(2));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parserSQL(run.t.ctx, script, 10, threads));
        state.PauseTiming();
        run.server.clearStatements();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 400);
}

void BM_RoundTrip2msOneThread(benchmark::State &state)
{
    runWithDelay(state, false);
}
BENCHMARK(BM_RoundTrip2msOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RoundTrip2msWorkers(benchmark::State &state)
{
    runWithDelay(state, true);
}
BENCHMARK(BM_RoundTrip2msWorkers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace zuna

BENCHMARK_MAIN();
