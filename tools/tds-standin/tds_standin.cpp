// The stand-in's listener, its connection threads and the shared state.
#include "tools/tds-standin/tds_standin.h"

#include "foundation/text_util.h"
#include "tools/tds-standin/tds_session.h"
#include "tools/tds-standin/tds_state.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zuna::standin {

// Listens on the loopback address, gives each accepted connection its own thread running
// runTdsSession(), and keeps the state those threads share with the owner. One mutex guards that
// state, and a second one serialises calls to the responder. start() opens the listener and its
// accept thread; stop() ends the accept thread first, then shuts the open sockets down and joins
// the sessions. Settings and counters can be used from other threads while sessions run.
const char *kindName(TranscriptEntry::Kind kind)
{
    using Kind = TranscriptEntry::Kind;
    switch (kind) {
    case Kind::Login:
        return "login";
    case Kind::LoginFailed:
        return "login failed";
    case Kind::Batch:
        return "batch";
    case Kind::Rpc:
        return "rpc";
    case Kind::Begin:
        return "begin";
    case Kind::Commit:
        return "commit";
    case Kind::Rollback:
        return "rollback";
    case Kind::Attention:
        return "attention";
    case Kind::Disconnect:
        break;
    }
    return "disconnect";
}

const char *faultName(Fault::Kind kind)
{
    switch (kind) {
    case Fault::Kind::Error:
        return "error";
    case Fault::Kind::Fatal:
        return "fatal";
    case Fault::Kind::Timeout:
        break;
    }
    return "timeout";
}

// Reads kind:request with an optional @connection. "error:3" means the third request of the run;
// "timeout:2@5" means the second request of connection 5. An unknown kind or a bad number gives
// nullopt.
std::optional<Fault> parseFault(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    Fault fault;
    const std::string_view kind = text.substr(0, colon);
    if (kind == "error")
        fault.kind = Fault::Kind::Error;
    else if (kind == "fatal")
        fault.kind = Fault::Kind::Fatal;
    else if (kind == "timeout")
        fault.kind = Fault::Kind::Timeout;
    else
        return std::nullopt;
    std::string_view numbers = text.substr(colon + 1);
    const auto at = numbers.find('@');
    const auto number = [](std::string_view digits) -> std::optional<int> {
        int value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole text must be a number of at least 1, so "", "0" and "3x" are all refused.
        if (error != std::errc() || end != digits.data() + digits.size() || value < 1)
            return std::nullopt;
        return value;
    };
    const auto request = number(numbers.substr(0, at));
    if (!request)
        return std::nullopt;
    fault.request = *request;
    if (at == std::string_view::npos)
        return fault;
    const auto connection = number(numbers.substr(at + 1));
    if (!connection)
        return std::nullopt;
    fault.connection = *connection;
    return fault;
}

void TdsStandin::State::record(TranscriptEntry entry)
{
    std::lock_guard lock(mutex);
    transcript.push_back(std::move(entry));
}

// Returns a copy of the stored spelling, which stays usable after the lock is released even if the
// database is dropped.
std::optional<std::string> TdsStandin::State::database(std::string_view name) const
{
    std::lock_guard lock(mutex);
    for (const std::string &known : databases) {
        if (equalsNoCase(known, name))
            return known;
    }
    return std::nullopt;
}

void TdsStandin::State::dropDatabase(const std::string &name)
{
    std::lock_guard lock(mutex);
    std::erase_if(databases, [&](const std::string &known) { return equalsNoCase(known, name); });
    std::erase_if(singleUser, [&](const std::string &known) { return equalsNoCase(known, name); });
}

bool TdsStandin::State::admits(const std::string &user, const std::string &password) const
{
    std::lock_guard lock(mutex);
    // With no logins configured, every user and password is let in; the first addLogin() turns
    // checking on.
    if (logins.empty())
        return true;
    const auto found = logins.find(user);
    return found != logins.end() && found->second == password;
}

std::optional<test::FakeAnswer> TdsStandin::State::respond(int connection, const std::string &database,
                                                         const std::string &sql)
{
    // Calls run one at a time over all connections. The state's main mutex is not held, so a
    // responder may call methods such as transcript(), while setResponder() waits for a running
    // call to finish.
    std::lock_guard lock(responderMutex);
    if (!responder)
        return std::nullopt;
    return responder(test::FakeSqlServer::Statement{connection, database, sql, std::this_thread::get_id()});
}

bool TdsStandin::State::takeLogin()
{
    std::lock_guard lock(mutex);
    // A negative value means no limit and is never counted down. Starting from 2, two logins pass
    // and the later ones are refused.
    if (loginsLeft == 0)
        return false;
    if (loginsLeft > 0)
        --loginsLeft;
    return true;
}

std::pair<int, std::optional<Fault::Kind>> TdsStandin::State::takeRequest(int connection, int sessionRequest)
{
    std::lock_guard lock(mutex);
    const int number = ++requests;
    for (const Fault &fault : faults) {
        // Connection 0 matches the number over the whole run, another value the connection's own
        // count. The first match in the list wins; faults stay listed, but their request number
        // comes up only once.
        const bool mine = fault.connection == 0 ? fault.request == number
                                                : fault.connection == connection && fault.request == sessionRequest;
        if (mine)
            return {number, fault.kind};
    }
    return {number, std::nullopt};
}

// The caller must hold the mutex, as this method does not take it.
void TdsStandin::State::endConnection(int connection, std::string reason)
{
    const auto open = openSockets.find(connection);
    if (open == openSockets.end())
        return;
    currentDatabase.erase(connection);
    // emplace keeps the reason given first if the connection is ended twice.
    endReasons.emplace(connection, std::move(reason));
    // Shutting down wakes the session's blocked read, while the descriptor stays open until its
    // own thread closes it.
    shutdown(open->second, SHUT_RDWR);
}

std::string TdsStandin::State::endReason(int connection) const
{
    std::lock_guard lock(mutex);
    const auto found = endReasons.find(connection);
    return found == endReasons.end() ? std::string() : found->second;
}

namespace {

void acceptLoop(TdsStandin::State &state, int listener)
{
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0 && errno == EINTR)
            continue;
        if (client < 0)
            return; // the listener was shut down
        // Registers the socket and its thread in one step. A session that starts at once waits for
        // this lock when it needs the shared state, so it finds its entries complete.
        std::lock_guard lock(state.mutex);
        if (state.listenSocket < 0) {
            close(client);
            return;
        }
        // Numbers start at 1, which leaves 0 free to mean any connection in a fault. They go on
        // counting after a restart.
        const int connection = ++state.accepted;
        state.openSockets[connection] = client;
        state.sessions.emplace_back([&state, client, connection] { runTdsSession(state, client, connection); });
    }
}

} // namespace

TdsStandin::TdsStandin() : m_state(std::make_shared<State>()) {}

TdsStandin::TdsStandin(test::FakeRuleBook &rules) : TdsStandin()
{
    // The rule book is borrowed, so the caller must keep it alive as long as sessions can run.
    m_state->rules = &rules;
}

TdsStandin::~TdsStandin()
{
    stop();
}

std::expected<int, std::string> TdsStandin::start(int port)
{
    // Makes a second start a restart; without a running listener it does nothing.
    stop();
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return std::unexpected(std::string("socket: ") + std::strerror(errno));
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    // Port 0 lets the system choose, and getsockname() then puts the real port into address for
    // port() and the return value.
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        // Copied before close(), which may overwrite errno.
        const std::string why = std::strerror(errno);
        close(listener);
        return std::unexpected("127.0.0.1:" + std::to_string(port) + ": " + why);
    }
    // Held until the thread is stored, so stop() finds either no listener or the socket together
    // with its acceptor.
    std::lock_guard lock(m_state->mutex);
    m_state->listenSocket = listener;
    m_state->port = ntohs(address.sin_port);
    m_state->acceptor = std::thread([state = m_state.get(), listener] { acceptLoop(*state, listener); });
    return m_state->port;
}

void TdsStandin::stop()
{
    std::thread acceptor;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->listenSocket < 0)
            return;
        // Wakes the accept call so that its thread ends. The descriptor is closed only after the
        // join, so its number cannot be reused while accept may still be using it.
        shutdown(m_state->listenSocket, SHUT_RDWR);
        acceptor = std::move(m_state->acceptor);
    }
    // Joined without the lock, because the accept loop may need the mutex to finish registering a
    // client.
    acceptor.join();
    std::vector<std::thread> sessions;
    {
        std::lock_guard lock(m_state->mutex);
        close(m_state->listenSocket);
        m_state->listenSocket = -1;
        // Walking the map while ending connections works because endConnection() leaves
        // openSockets alone; the session threads erase their own entries later.
        for (const auto &open : m_state->openSockets)
            m_state->endConnection(open.first, "server stopped");
        sessions = std::move(m_state->sessions);
        m_state->sessions.clear();
    }
    // Also outside the lock: each session takes the mutex on its way out, so joining under it
    // would block for good.
    for (std::thread &session : sessions)
        session.join();
}

int TdsStandin::port() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->port;
}

test::FakeRuleBook &TdsStandin::rules()
{
    return *m_state->rules;
}

void TdsStandin::setResponder(Responder responder)
{
    std::lock_guard lock(m_state->responderMutex);
    m_state->responder = std::move(responder);
}

void TdsStandin::addLogin(std::string user, std::string password)
{
    std::lock_guard lock(m_state->mutex);
    m_state->logins[std::move(user)] = std::move(password);
}

void TdsStandin::addDatabase(std::string name)
{
    // A name that differs only in case counts as known and is not added again. database() takes
    // the mutex itself, so the lock comes after it.
    if (m_state->database(name))
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->databases.push_back(std::move(name));
}

void TdsStandin::setServerVersion(int major, int minor, int build)
{
    std::lock_guard lock(m_state->mutex);
    m_state->major = major;
    m_state->minor = minor;
    m_state->build = build;
}

void TdsStandin::refuseLoginsAfter(int n)
{
    std::lock_guard lock(m_state->mutex);
    // Replaces what is left of an earlier limit: 0 refuses from the next login on, and a negative
    // value lifts the limit.
    m_state->loginsLeft = n;
}

void TdsStandin::addFault(Fault fault)
{
    std::lock_guard lock(m_state->mutex);
    m_state->faults.push_back(fault);
}

void TdsStandin::setAlterDatabaseEndsSessions(bool on)
{
    std::lock_guard lock(m_state->mutex);
    m_state->alterEndsSessions = on;
}

void TdsStandin::setTemporaryTablesChecked(bool on)
{
    std::lock_guard lock(m_state->mutex);
    m_state->tempTablesChecked = on;
}

void TdsStandin::setRoundTrip(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_state->mutex);
    m_state->roundTrip = delay;
}

int TdsStandin::maxConcurrentRequests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->maxRunning;
}

std::vector<TranscriptEntry> TdsStandin::transcript() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->transcript;
}

std::vector<std::string> TdsStandin::batches() const
{
    std::vector<std::string> texts;
    // Works on the copy that transcript() returns, so no lock is held while the texts are
    // collected. RPC statements are not included.
    for (const TranscriptEntry &entry : transcript()) {
        if (entry.kind == TranscriptEntry::Kind::Batch)
            texts.push_back(entry.text);
    }
    return texts;
}

void TdsStandin::clearTranscript()
{
    std::lock_guard lock(m_state->mutex);
    // Only the entries go; request and connection numbers keep counting, so faults still refer to
    // the whole run.
    m_state->transcript.clear();
}

int TdsStandin::connectionsAccepted() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->accepted;
}

bool TdsStandin::connectionOpen(int connection) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->openSockets.contains(connection);
}

void TdsStandin::dropConnections()
{
    std::lock_guard lock(m_state->mutex);
    // Returns without waiting for the sessions, so connectionOpen() can stay true until each
    // thread has noticed the shutdown and cleaned up.
    for (const auto &open : m_state->openSockets)
        m_state->endConnection(open.first, "dropped");
}

} // namespace zuna::standin
