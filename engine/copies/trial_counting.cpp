// Counting the statements of a trial's connections.
#include "engine/copies/trial_counting.h"

#include "foundation/secret_mask.h"

#include <algorithm>
#include <array>

namespace zuna::trial {

namespace {

bool continuationByte(char c)
{
    // UTF-8 bytes after the first of a character have the form 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Returns pointers to the owning slots, so that the constructor and destructor of
// CountedConnections can replace the connections in place.
std::array<std::unique_ptr<DbConnection> *, 3> slots(SetupState &state)
{
    return {&state.ADC_master, &state.ADC_INSTAL, &state.ADC_data};
}

} // namespace

std::string boundedText(std::string_view text, std::string_view password, std::size_t limit)
{
    // Masking comes before cutting: a password cut in half would no longer match and its first
    // part would stay readable.
    std::string masked = maskSecrets(text, password);
    if (masked.size() <= limit)
        return masked;
    std::size_t cut = limit;
    // masked[cut] is the first byte to be dropped; if it continues a character, the cut moves back
    // to that character's start. With limit 5, "abcdčx" is cut to "abcd". The ellipsis comes on
    // top of the limit.
    while (cut > 0 && continuationByte(masked[cut]))
        --cut;
    masked.resize(cut);
    return masked + "…";
}

std::int64_t StatementCounter::count()
{
    // The atomic increment hands each caller its own number, even across worker threads.
    return ++m_statements;
}

void StatementCounter::failed(std::int64_t ordinal, std::string_view statement, const DbFailure &failure)
{
    const std::lock_guard lock(m_mutex);
    // Further failures are discarded, though their statements are still counted.
    if (m_failures.size() >= kKeptFailures)
        return;
    m_failures.push_back({boundedText(statement, m_password, kTextLimit),
                          boundedText(failure.message(), m_password, kTextLimit), ordinal});
}

std::vector<FailedStatement> StatementCounter::failures() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<FailedStatement> sorted = m_failures;
    // Worker threads may report out of order.
    std::sort(sorted.begin(), sorted.end(),
              [](const FailedStatement &a, const FailedStatement &b) { return a.ordinal < b.ordinal; });
    return sorted;
}

void CountingConnection::setConnectionString(std::string connectionString)
{
    m_inner->setConnectionString(std::move(connectionString));
}

template <typename Result>
Result CountingConnection::counted(std::string_view statement, Result result, std::int64_t ordinal)
{
    // The result goes back to the caller unchanged; only a failure is recorded.
    if (!result)
        m_counter.failed(ordinal, statement, result.error());
    return result;
}

std::expected<void, DbFailure> CountingConnection::execute(std::string_view sql)
{
    // Numbered in a statement of its own before sending, because the evaluation order of the
    // arguments below is not fixed.
    const std::int64_t ordinal = m_counter.count();
    return counted(sql, m_inner->execute(sql), ordinal);
}

std::expected<DbResultSet, DbFailure> CountingConnection::query(std::string_view sql)
{
    const std::int64_t ordinal = m_counter.count();
    return counted(sql, m_inner->query(sql), ordinal);
}

std::expected<void, DbFailure> CountingConnection::queryEachRow(std::string_view sql, const RowVisitor &visit)
{
    // One statement, however many rows the visitor sees.
    const std::int64_t ordinal = m_counter.count();
    return counted(sql, m_inner->queryEachRow(sql, visit), ordinal);
}

std::expected<void, DbFailure> CountingConnection::beginTransaction()
{
    // Reads the counter without raising it, so a failure before any statement has number 0. The
    // counter is shared, so the number may belong to another connection's statement.
    return counted("BEGIN TRANSACTION", m_inner->beginTransaction(), m_counter.statements());
}

std::expected<void, DbFailure> CountingConnection::commit()
{
    return counted("COMMIT TRANSACTION", m_inner->commit(), m_counter.statements());
}

std::expected<void, DbFailure> CountingConnection::rollback()
{
    return counted("ROLLBACK TRANSACTION", m_inner->rollback(), m_counter.statements());
}

std::unique_ptr<DbConnection> CountingFactory::create()
{
    std::unique_ptr<DbConnection> connection = m_inner.create();
    // A null connection is passed on unwrapped, since the wrapper's methods dereference what they
    // hold.
    if (!connection)
        return connection;
    return std::make_unique<CountingConnection>(std::move(connection), m_counter);
}

// The members' order counts: m_factory takes the source's current factory before m_redirect puts
// the counting one in its place. The counter must outlive this object, as the wrappers keep a
// reference to it.
CountedConnections::CountedConnections(Context &ctx, StatementCounter &counter)
    : m_ctx(ctx), m_factory(ctx.connections.factory(), counter), m_redirect(ctx.connections, m_factory)
{
    // Empty slots stay empty.
    for (std::unique_ptr<DbConnection> *slot : slots(ctx.state))
        if (*slot)
            *slot = std::make_unique<CountingConnection>(std::move(*slot), counter);
}

CountedConnections::~CountedConnections()
{
    // A slot the run filled while counting holds a counting connection too.
    for (std::unique_ptr<DbConnection> *slot : slots(m_ctx.state))
        if (auto *counting = dynamic_cast<CountingConnection *>(slot->get()))
            *slot = counting->release();
}

} // namespace zuna::trial
