// The script runner: batches at "GO" lines, on the data connection or on worker connections.
#include "database/script_runner.h"

#include "database/script_placeholders.h"
#include "database/script_source.h"
#include "database/sql_helpers.h"
#include "database/worker_pool.h"
#include "foundation/connection_loss.h"
#include "foundation/context.h"
#include "foundation/trace_log.h"
#include "foundation/trace_scope.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>

namespace zuna {

namespace {

constexpr std::string_view kOnDataConnection = "/*$BEZVLAKNA*/";
constexpr std::size_t kWorkerCount = 4;
// Batches that wait for a free worker. They are only positions in the script, so depth costs
// no memory: deep enough that the thread that splits runs on while a worker waits for a core
// on a busy machine, shallow enough that the progress runs little ahead of the work.
constexpr std::size_t kQueueDepth = 64;
// Longest wait between two rounds of UI events while workers run. A worker's log line or
// error report, room in the queue, and at the end of the script the end of a batch wake the
// UI thread at once.
constexpr std::chrono::milliseconds kEventInterval{1};

// The first connection the server dropped; shared by the workers and the UI thread, and
// asked about for every batch.
class ConnectionLoss {
  public:
    void record(const DbFailure &failure)
    {
        std::lock_guard lock(m_mutex);
        if (!m_message)
            m_message = failure.message();
        m_happened.store(true, std::memory_order_release);
    }
    // Another connection of the run was lost (reported there): no batch runs any more.
    void stop() { m_happened.store(true, std::memory_order_release); }
    bool happened() const { return m_happened.load(std::memory_order_acquire); }
    std::optional<std::string> message() const
    {
        std::lock_guard lock(m_mutex);
        return m_message;
    }

  private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_message;
    std::atomic<bool> m_happened{false};
};

// Four worker connections with a thread each, pulling batches from a short queue; lives
// for one run of the runner. A worker copies its batch's text out of the script itself, into
// a buffer of its own: the thread that splits only finds where batches stand.
class WorkerSlots {
  public:
    WorkerSlots(Context &ctx, ConnectionLoss &loss, const ScriptSource &source)
        : m_ctx(ctx), m_loss(loss), m_source(source),
          m_pool(kWorkerCount, kQueueDepth, [this](std::size_t worker, ScriptSpan batch) { runBatch(worker, batch); })
    {
        m_ctx.ui.setHandOffWaker([this] { m_pool.wake(); });
    }
    ~WorkerSlots() { close(); }

    // Creates and opens the connections one after another; the error text of the first
    // that cannot be opened (or why the threads could not be started).
    std::optional<std::string> open(const DbConnection &data);
    // Queues the batch, serving the UI while the queue is full; drops it once a connection
    // was lost.
    void run(ScriptSpan batch);
    // Serves the UI until every queued batch has ended.
    void waitForAll();

  private:
    void runBatch(std::size_t worker, ScriptSpan span);
    void close();

    Context &m_ctx;
    ConnectionLoss &m_loss;
    const ScriptSource &m_source;
    // Opened before the pool's threads start pulling: declared first, destroyed last.
    std::array<std::unique_ptr<DbConnection>, kWorkerCount> m_connections;
    std::array<std::string, kWorkerCount> m_texts; // each worker's batch text, capacity kept
    WorkerPool m_pool;
};

std::optional<std::string> WorkerSlots::open(const DbConnection &data)
{
    if (const auto &failure = m_pool.startFailure())
        return "Nelze spustit vlákna pro databázi " + data.databaseName() + ": " + *failure;
    const std::string cannotConnect = "Nelze se připojit k databázi " + data.databaseName();
    for (std::unique_ptr<DbConnection> &connection : m_connections) {
        connection = m_ctx.connections.create();
        if (!connection)
            return cannotConnect;
        connection->setConnectionString(data.connectionString());
        connection->setCommandTimeout(data.commandTimeout());
        if (auto opened = connection->open(); !opened) {
            const std::string message = opened.error().message();
            return message.empty() ? cannotConnect : message;
        }
    }
    return std::nullopt;
}

// Workers hand their log lines and reports to this thread and wait; a hand-off wakes it,
// and it runs UI events at least once per interval while it waits for room.
void WorkerSlots::run(ScriptSpan batch)
{
    for (;;) {
        if (m_loss.happened())
            return;
        if (m_pool.tryPush(batch))
            return;
        const WorkerPool::Stamp seen = m_pool.stamp(); // before the events: no hand-off is slept through
        m_ctx.ui.processEvents();
        m_pool.waitForRoom(seen, kEventInterval);
    }
}

// A lost connection is recorded, not reported per batch: the runner reports it once. The
// worker that lost its connection records it before it takes another batch, and skips
// every batch after. A failure of the task itself (not of the SQL) is reported like a
// failed batch.
void WorkerSlots::runBatch(std::size_t worker, ScriptSpan span)
{
    if (m_loss.happened())
        return;
    std::string &batch = m_texts[worker];
    // ODBC needs no per-thread set-up (the OLE DB driver needed COM on each thread).
    try {
        m_source.text(span, batch);
        substitutePlaceholders(batch, m_ctx.state);
        auto result = runSqlWork(m_ctx, *m_connections[worker], batch);
        if (result)
            return;
        if (result.error().connectionLost)
            m_loss.record(result.error());
        else
            reportSqlWorkFailure(m_ctx, batch, result.error());
    } catch (const std::exception &e) {
        reportSqlWorkFailure(m_ctx, batch, DbFailure{DbFailureKind::Driver, {DbError{e.what(), 0, {}}}});
    } catch (...) {
        reportSqlWorkFailure(m_ctx, batch, DbFailure{DbFailureKind::NoErrorObject, {}});
    }
}

void WorkerSlots::waitForAll()
{
    for (;;) {
        if (m_loss.happened())
            m_pool.discardQueued();
        const WorkerPool::Stamp seen = m_pool.stamp();
        m_ctx.ui.processEvents();
        if (m_pool.idle())
            return;
        m_pool.waitForChange(seen, kEventInterval);
    }
}

void WorkerSlots::close()
{
    waitForAll();
    m_ctx.ui.setHandOffWaker({}); // no batch runs any more: no worker hands off
    for (auto &connection : m_connections) {
        if (connection)
            connection->close();
        connection.reset();
    }
}

// One run of the runner: the result and the progress.
class ScriptRun {
  public:
    ScriptRun(Context &ctx, ConnectionLoss &loss, std::size_t lineCount, int posun)
        : m_ctx(ctx), m_loss(loss), m_base(ctx.state.progressPosition), m_lineCount(lineCount), m_posun(posun)
    {
    }

    ScriptOutcome outcome() const
    {
        if (m_loss.happened())
            return ScriptOutcome::ConnectionFailed;
        return m_failed ? ScriptOutcome::BatchFailed : ScriptOutcome::Done;
    }

    void runOnDataConnection(const std::string &batch)
    {
        auto result = runSqlWork(m_ctx, *m_ctx.state.ADC_data, batch);
        if (result)
            return;
        if (result.error().connectionLost) {
            m_loss.record(result.error());
            return;
        }
        reportSqlWorkFailure(m_ctx, batch, result.error());
        m_failed = true;
    }

    void advanceProgress(std::size_t goLine)
    {
        if (m_lineCount == 0 || m_posun <= 0)
            return;
        const auto step = static_cast<long long>(goLine) * m_posun / static_cast<long long>(m_lineCount);
        m_ctx.pozice(m_ctx, m_base + static_cast<int>(step));
        if (connectionLost(m_ctx))
            m_loss.stop(); // the progress row's master connection was lost
    }

  private:
    Context &m_ctx;
    ConnectionLoss &m_loss;
    int m_base;
    std::size_t m_lineCount;
    int m_posun;
    bool m_failed = false;
};

// A connection that cannot be opened or was lost ends the run; like an exception of a
// reinstall step its text is logged and shown in every mode.
ScriptOutcome connectionFailed(Context &ctx, std::string_view message)
{
    markConnectionLoss(ctx, false); // nothing more is sent for this database
    _errorShown(ctx, "Chyba", message);
    return ScriptOutcome::ConnectionFailed;
}

// The mark counts once the values are filled in. A batch without placeholders is judged by
// its lines as they stand, so an unmarked one is not made into text on this thread. True
// with the batch's filled-in text in batch.
bool filledForDataConnection(const Context &ctx, const ScriptSource &source, ScriptSpan span, std::string &batch)
{
    const auto mayChange = [&](std::string_view start) { return source.holds(span, start); };
    if (std::none_of(std::begin(kPlaceholderStarts), std::end(kPlaceholderStarts), mayChange) &&
        !source.holds(span, kOnDataConnection))
        return false;
    source.text(span, batch);
    substitutePlaceholders(batch, ctx.state);
    return batch.find(kOnDataConnection) != std::string::npos;
}

// One thread runs every batch: each one's text is made as the walk passes its lines.
// After a lost connection no batch runs any more; the walk only ends. Returns the text after
// the last "GO" line.
std::string runAlone(Context &ctx, const ScriptSource &source, ScriptRun &run, const ConnectionLoss &loss)
{
    return source.split([&](std::string &batch, std::size_t goLine) {
        if (loss.happened())
            return;
        substitutePlaceholders(batch, ctx.state);
        run.runOnDataConnection(batch);
        run.advanceProgress(goLine);
    });
}

// The walk only finds where batches stand and hands them to the workers, who make their text;
// a marked batch runs here, on the data connection.
std::string runOnWorkers(Context &ctx, const ScriptSource &source, ScriptRun &run, const ConnectionLoss &loss,
                         WorkerSlots &workers)
{
    std::string batch;
    const ScriptSpan rest = source.scan([&](ScriptSpan span, std::size_t goLine) {
        if (loss.happened())
            return;
        if (filledForDataConnection(ctx, source, span, batch))
            run.runOnDataConnection(batch);
        else
            workers.run(span);
        run.advanceProgress(goLine);
    });
    source.text(rest, batch);
    return batch;
}

ScriptOutcome runScript(Context &ctx, const ScriptSource &source, int posun, bool threads)
{
    ConnectionLoss loss;
    ScriptRun run(ctx, loss, source.lineCount(), posun);
    std::optional<WorkerSlots> workers;
    if (threads) {
        workers.emplace(ctx, loss, source);
        if (auto error = workers->open(*ctx.state.ADC_data)) {
            workers.reset();
            return connectionFailed(ctx, *error);
        }
    }
    std::string trailing = workers ? runOnWorkers(ctx, source, run, loss, *workers) : runAlone(ctx, source, run, loss);
    if (!loss.happened() && !isBlankBatch(trailing)) {
        substitutePlaceholders(trailing, ctx.state);
        run.runOnDataConnection(trailing);
    }
    if (workers)
        workers->waitForAll();
    if (auto lost = loss.message())
        return connectionFailed(ctx, *lost);
    return run.outcome();
}

ScriptOutcome parse(Context &ctx, const ScriptSource &source, int posun, bool Vlakna)
{
    TraceScope trace(ctx, "TFrm_srvMain.parserSQL");
    ScriptOutcome outcome = ScriptOutcome::BatchFailed;
    if (connectionLost(ctx))
        outcome = ScriptOutcome::ConnectionFailed; // reported where it happened
    else if (ctx.state.ADC_data)
        outcome = runScript(ctx, source, posun, Vlakna && !ctx.state.FBezVlakna);
    else
        _error(ctx, "Chyba u SQL prikazu", "Není připojena databáze", true);
    return outcome;
}

} // namespace

// Runs on the UI thread: it serves the workers' hand-offs while it waits for them.
ScriptOutcome parserSQL(Context &ctx, const std::vector<std::string> &TS, int posun, bool Vlakna)
{
    return parse(ctx, LineListScript(TS), posun, Vlakna);
}

ScriptOutcome parserSQL(Context &ctx, std::string_view script, int posun, bool Vlakna)
{
    return parse(ctx, TextScript(script), posun, Vlakna);
}

std::vector<std::string> UpravText(Context &ctx, const std::vector<std::string> &Slist, std::string_view verze)
{
    (void)verze;
    TraceScope trace(ctx, "TFrm_srvMain.UpravText");
    std::vector<std::string> copy = Slist;
    return copy;
}

std::string UpravText(Context &ctx, std::string &&script, std::string_view verze)
{
    (void)verze;
    TraceScope trace(ctx, "TFrm_srvMain.UpravText");
    std::string moved = std::move(script);
    return moved;
}

} // namespace zuna
