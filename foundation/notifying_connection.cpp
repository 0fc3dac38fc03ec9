// A connection that reports its waits on the server.
#include "foundation/notifying_connection.h"

namespace zuna {

// Wraps another connection and forwards calls to it, keeping no connection state of its own.
// Statements and transaction calls go through waiting(), which brackets them with
// onServerWait(true) and onServerWait(false) on the calling thread; the rest forward with no
// signal. inner must not be null and onServerWait must not be empty, since neither is checked.
NotifyingConnection::NotifyingConnection(std::unique_ptr<DbConnection> inner, std::function<void(bool)> onServerWait)
    : m_inner(std::move(inner)), m_onServerWait(std::move(onServerWait))
{
}

// The auto return type is deduced from this body, so the definition must stay above the methods
// that call it.
template <typename Fn> auto NotifyingConnection::waiting(Fn &&fn)
{
    // The "after" call also runs when fn throws, so the owner never waits for a lost signal.
    struct Done {
        const std::function<void(bool)> &notify;
        // Destructors are noexcept by default, so an exception from notify(false) would end the
        // program.
        ~Done() { notify(false); }
    };
    m_onServerWait(true);
    // Built only after notify(true) has returned: if that call throws, fn never runs and no false
    // follows.
    Done done{m_onServerWait};
    // The result is built before done is destroyed, so false arrives once the inner call has
    // finished, also when it returns a DbFailure.
    return fn();
}

void NotifyingConnection::setConnectionString(std::string connectionString)
{
    m_inner->setConnectionString(std::move(connectionString));
}

const std::string &NotifyingConnection::connectionString() const
{
    return m_inner->connectionString();
}

void NotifyingConnection::setCommandTimeout(int seconds)
{
    m_inner->setCommandTimeout(seconds);
}

int NotifyingConnection::commandTimeout() const
{
    return m_inner->commandTimeout();
}

// Connecting is not signalled, however long it takes.
std::expected<void, DbFailure> NotifyingConnection::open()
{
    return m_inner->open();
}

void NotifyingConnection::close()
{
    m_inner->close();
}

bool NotifyingConnection::connected() const
{
    return m_inner->connected();
}

const std::vector<DbError> &NotifyingConnection::lastErrors() const
{
    return m_inner->lastErrors();
}

std::string NotifyingConnection::databaseName() const
{
    return m_inner->databaseName();
}

std::string NotifyingConnection::serverVersion() const
{
    return m_inner->serverVersion();
}

std::string NotifyingConnection::dataSource() const
{
    return m_inner->dataSource();
}

std::expected<void, DbFailure> NotifyingConnection::execute(std::string_view sql)
{
    return waiting([&] { return m_inner->execute(sql); });
}

std::expected<DbResultSet, DbFailure> NotifyingConnection::query(std::string_view sql)
{
    return waiting([&] { return m_inner->query(sql); });
}

std::expected<void, DbFailure> NotifyingConnection::beginTransaction()
{
    return waiting([&] { return m_inner->beginTransaction(); });
}

std::expected<void, DbFailure> NotifyingConnection::commit()
{
    return waiting([&] { return m_inner->commit(); });
}

std::expected<void, DbFailure> NotifyingConnection::rollback()
{
    return waiting([&] { return m_inner->rollback(); });
}

} // namespace zuna
