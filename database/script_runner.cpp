// The script runner: batches at "GO" lines, on the data connection or on worker connections.
#include "database/script_runner.h"

#include "foundation/context.h"
#include "database/script_placeholders.h"
#include "database/script_splitter.h"
#include "database/sql_helpers.h"
#include "foundation/trace_log.h"
#include "database/worker_pool.h"

#include <array>
#include <exception>
#include <optional>

namespace zuna {

namespace {

constexpr std::string_view kOnDataConnection = "/*$BEZVLAKNA*/";
constexpr std::size_t kWorkerCount = 4;
// Longest wait between two rounds of UI events while workers run: a worker's log line or
// error report waits at most this long for the UI thread. The end of a batch wakes it at once.
constexpr std::chrono::milliseconds kEventInterval{1};

// Four worker connections with a thread each; lives for one run of the runner.
class WorkerSlots {
  public:
    explicit WorkerSlots(Context &ctx) : m_ctx(ctx), m_pool(kWorkerCount) {}
    ~WorkerSlots() { close(); }

    // Creates and opens the connections one after another; the error text of the first
    // that cannot be opened.
    std::optional<std::string> open(const DbConnection &data);
    // Starts the batch on the first free slot, serving the UI while none is free.
    void run(std::string batch);
    // Serves the UI until every started batch has ended.
    void waitForAll();

  private:
    template <typename Done> void serveUiUntil(Done done);
    void runBatch(DbConnection &connection, const std::string &batch);
    void close();

    Context &m_ctx;
    WorkerPool m_pool;
    std::array<std::unique_ptr<DbConnection>, kWorkerCount> m_connections;
};

std::optional<std::string> WorkerSlots::open(const DbConnection &data)
{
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

void WorkerSlots::run(std::string batch)
{
    std::optional<std::size_t> slot;
    serveUiUntil([&] { return (slot = m_pool.freeSlot()).has_value(); });
    // ODBC needs no per-thread set-up (the OLE DB driver needed COM on each thread).
    m_pool.start(*slot, [this, connection = m_connections[*slot].get(), batch = std::move(batch)] {
        runBatch(*connection, batch);
    });
}

// A failure of the task itself (not of the SQL, which _updateSqlWorkI has reported) is
// reported the same way.
void WorkerSlots::runBatch(DbConnection &connection, const std::string &batch)
{
    try {
        _updateSqlWorkI(m_ctx, connection, batch);
    } catch (const std::exception &e) {
        reportSqlWorkFailure(m_ctx, batch, DbFailure{DbFailureKind::Driver, {DbError{e.what(), 0, {}}}});
    } catch (...) {
        reportSqlWorkFailure(m_ctx, batch, DbFailure{DbFailureKind::NoErrorObject, {}});
    }
}

void WorkerSlots::waitForAll()
{
    serveUiUntil([&] { return m_pool.allFree(); });
}

// Workers hand their log lines and reports to this thread and wait, so it keeps running
// UI events; it sleeps between rounds until a batch ends or the interval has passed.
template <typename Done> void WorkerSlots::serveUiUntil(Done done)
{
    for (;;) {
        const std::uint64_t seen = m_pool.changes();
        m_ctx.ui.processEvents();
        if (done())
            return;
        m_pool.waitForChange(seen, kEventInterval);
    }
}

void WorkerSlots::close()
{
    waitForAll();
    for (auto &connection : m_connections) {
        if (connection)
            connection->close();
        connection.reset();
    }
}

// One run of the runner: the result and the progress.
class ScriptRun {
  public:
    ScriptRun(Context &ctx, std::size_t lineCount, int posun)
        : m_ctx(ctx), m_base(ctx.state.progressPosition), m_lineCount(lineCount), m_posun(posun)
    {
    }

    bool failed() const { return m_failed; }

    void runOnDataConnection(const std::string &batch)
    {
        if (!_updateSqlWorkI(m_ctx, *m_ctx.state.ADC_data, batch))
            m_failed = true;
    }

    void advanceProgress(std::size_t goLine)
    {
        if (m_lineCount == 0 || m_posun <= 0)
            return;
        const auto step = static_cast<long long>(goLine) * m_posun / static_cast<long long>(m_lineCount);
        m_ctx.pozice(m_ctx, m_base + static_cast<int>(step));
    }

  private:
    Context &m_ctx;
    int m_base;
    std::size_t m_lineCount;
    int m_posun;
    bool m_failed = false;
};

bool runScript(Context &ctx, const std::vector<std::string> &TS, int posun, bool threads)
{
    ScriptRun run(ctx, TS.size(), posun);
    std::optional<WorkerSlots> workers;
    if (threads) {
        workers.emplace(ctx);
        if (auto error = workers->open(*ctx.state.ADC_data)) {
            // Reported as the caller's exception handler would log it ("Chyba " + message),
            // but as an error of the run, and without any batch having run.
            workers.reset();
            _error(ctx, "Chyba", *error, true);
            return true;
        }
    }
    std::string trailing = splitBatches(TS, [&](std::string &batch, std::size_t goLine) {
        substitutePlaceholders(batch, ctx.state);
        if (workers && batch.find(kOnDataConnection) == std::string::npos)
            workers->run(std::move(batch));
        else
            run.runOnDataConnection(batch);
        run.advanceProgress(goLine);
    });
    if (!isBlankBatch(trailing)) {
        substitutePlaceholders(trailing, ctx.state);
        run.runOnDataConnection(trailing);
    }
    if (workers)
        workers->waitForAll();
    return run.failed();
}

} // namespace

// Runs on the UI thread: it serves the workers' hand-offs while it waits for them.
bool parserSQL(Context &ctx, const std::vector<std::string> &TS, int posun, bool Vlakna)
{
    _log(ctx, "Z TFrm_srvMain.parserSQL", "9");
    bool failed = true;
    if (ctx.state.ADC_data)
        failed = runScript(ctx, TS, posun, Vlakna && !ctx.state.FBezVlakna);
    else
        _error(ctx, "Chyba u SQL prikazu", "Není připojena databáze", true);
    _log(ctx, "K TFrm_srvMain.parserSQL", "9");
    return failed;
}

std::vector<std::string> UpravText(Context &ctx, const std::vector<std::string> &Slist, std::string_view verze)
{
    (void)verze;
    _log(ctx, "Z TFrm_srvMain.UpravText", "9");
    std::vector<std::string> copy = Slist;
    _log(ctx, "K TFrm_srvMain.UpravText", "9");
    return copy;
}

} // namespace zuna
