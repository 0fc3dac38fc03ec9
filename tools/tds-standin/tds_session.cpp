// One connection: the login, then batches, RPCs, transaction-manager requests and cancels,
// answered from the rules as SQL Server answers them.
#include "tools/tds-standin/tds_session.h"

#include "foundation/text_util.h"
#include "tools/tds-standin/tds_builtin.h"
#include "tools/tds-standin/tds_login.h"
#include "tools/tds-standin/tds_packets.h"
#include "tools/tds-standin/tds_tokens.h"
#include "tools/tds-standin/tds_types.h"
#include "tools/tds-standin/session_rules.h"

#include <algorithm>
#include <thread>
#include <tuple>
#include <sys/socket.h>
#include <unistd.h>

namespace zuna::standin {

namespace {

using Kind = TranscriptEntry::Kind;
using test::FakeAnswer;

// Transaction-manager request types.
constexpr std::uint16_t kTmBegin = 5;
constexpr std::uint16_t kTmCommit = 7;
constexpr std::uint16_t kTmRollback = 8;
// Bit tested in the flags byte after the transaction name of a commit or rollback; when it is set,
// transactionRequest() opens the next transaction in the same answer.
constexpr std::uint8_t kTmBeginAgain = 0x01;

constexpr std::uint16_t kProcExecuteSql = 10;
constexpr std::uint8_t kNVarCharType = 0xe7;
constexpr std::uint8_t kNTextType = 0x63;
// As a maximum length this value means the statement comes in chunks, each with its own 32-bit
// length, instead of behind a single 16-bit byte count.
constexpr std::uint16_t kPlpLength = 0xffff;

// Upper bound of one wait in waitOrCancel(), which works out the time left again after it; a 50 ms
// delay is waited as about 20, 20 and 10.
constexpr std::chrono::milliseconds kAttentionPoll{20};
// An injected timeout: no answer until the client cancels or goes away.
constexpr std::chrono::hours kNoAnswer{24};

// Declared ahead because Session::writePart() calls it before its definition.
void writeInfos(TdsWriter &out, const FakeAnswer &part);

// Counts the requests being answered at the same time over all connections.
class RunningRequest {
  public:
    // The count and its peak change under one lock, so requests that start together are both seen
    // in the peak. With running at 2 and maxRunning at 2, a third request makes both 3.
    explicit RunningRequest(TdsStandin::State &state) : m_state(state)
    {
        std::lock_guard lock(m_state.mutex);
        m_state.maxRunning = std::max(m_state.maxRunning, ++m_state.running);
    }
    ~RunningRequest()
    {
        std::lock_guard lock(m_state.mutex);
        --m_state.running;
    }
    RunningRequest(const RunningRequest &) = delete;
    RunningRequest &operator=(const RunningRequest &) = delete;

  private:
    TdsStandin::State &m_state;
};

class Session {
  public:
    // The packet layer gets its process number as 16 bits: connection 1 sends as 51. The number
    // that built-in answers see, m_server.spid, is set separately in login().
    Session(TdsStandin::State &state, int socket, int connection)
        : m_state(state), m_socket(socket), m_packets(socket, static_cast<std::uint16_t>(50 + connection)),
          m_connection(connection)
    {
    }

    void run();

  private:
    bool login();
    // Returns whether the session goes on, as do the handlers it calls. False makes run() leave
    // its loop, whether the message was unusable, the send failed or the answer ends the
    // connection.
    bool serve(const TdsMessage &message);
    bool batch(std::string text, bool rpc);
    bool rpc(std::string_view payload);
    bool transactionRequest(std::string_view payload);
    bool answer(const FakeAnswer &answer, TdsWriter &out, bool rpc);
    void writePart(TdsWriter &out, const FakeAnswer &part, bool last, bool rpc);
    // True means the client cancelled or went away and no answer may follow; false means the delay
    // passed in full.
    bool waitOrCancel(std::chrono::milliseconds delay);
    void startRequest();
    bool answerFault(bool rpc);
    void beginTransaction(TdsWriter &out);
    void endTransaction(TdsWriter &out, EnvChange change);
    void record(Kind kind, std::string text = {}) const;
    void enterDatabase(const std::string &database);
    std::optional<FakeAnswer> runTempTables(const std::string &sql);

    TdsStandin::State &m_state;
    int m_socket;
    TdsPackets m_packets;
    int m_connection;
    Login7 m_login;
    std::string m_database = "master";
    ServerSide m_server;
    std::uint64_t m_nextTransaction = 1;
    // Built from m_nextTransaction when the first level opens, and empty while no transaction is
    // open. endTransaction() sends it back as the old value.
    std::string m_transaction; // descriptor of the open transaction
    int m_requests = 0;        // this connection's requests so far
    // State::takeRequest() counts this one over all connections, while m_requests counts this
    // connection alone. Faults can be aimed at either number.
    int m_request = 0;         // the number over the run of the request being answered
    // Set by startRequest() and cleared by answerFault(). A handler must call record() in between,
    // or the transcript entry loses the fault's name.
    std::optional<Fault::Kind> m_fault; // the fault the request being answered gets
    // Stays empty when the session did not decide the end itself; run() then asks the shared state
    // for a reason.
    std::string m_endReason;   // why this side ends the connection
};

void Session::record(Kind kind, std::string text) const
{
    // Login entries carry the database the client asked for, because m_database is still "master"
    // when a login fails. Connection-level entries get request number 0. An Attention keeps the
    // number of the request it follows but names no fault.
    const bool connectionLevel = kind == Kind::Login || kind == Kind::LoginFailed || kind == Kind::Disconnect;
    const bool request = !connectionLevel && kind != Kind::Attention;
    m_state.record(TranscriptEntry{m_connection, kind, m_login.user, m_login.password, m_login.app,
                                   kind == Kind::Login || kind == Kind::LoginFailed ? m_login.database : m_database,
                                   std::move(text), connectionLevel ? 0 : m_request,
                                   request && m_fault ? faultName(*m_fault) : ""});
}

// Keeps the session's own name and its entry in the shared map the same. The map needs the mutex
// because endConnection() erases entries from other threads.
void Session::enterDatabase(const std::string &database)
{
    m_database = database;
    std::lock_guard lock(m_state.mutex);
    m_state.currentDatabase[m_connection] = database;
}

std::optional<FakeAnswer> Session::runTempTables(const std::string &sql)
{
    // Held while the check runs, so sessions take turns on the shared table records. Nullopt lets
    // batch() go on to its other sources of an answer.
    std::lock_guard lock(m_state.mutex);
    if (!m_state.tempTablesChecked)
        return std::nullopt;
    return m_state.tempTables.run(m_connection, sql);
}

void Session::startRequest()
{
    std::chrono::milliseconds roundTrip{0};
    std::tie(m_request, m_fault) = m_state.takeRequest(m_connection, ++m_requests);
    {
        // The delay is copied under the lock and slept without it, so one connection's round trip
        // does not hold up the others. This sleep comes before answer() and so is not counted as a
        // running request.
        std::lock_guard lock(m_state.mutex);
        roundTrip = m_state.roundTrip;
    }
    if (roundTrip.count() > 0)
        std::this_thread::sleep_for(roundTrip);
}

// The fault in place of the request's answer; false when the connection ends with it.
bool Session::answerFault(bool rpc)
{
    const Fault::Kind kind = *m_fault;
    // The caller has already recorded the request with its fault, so the value is used up here.
    m_fault.reset();
    TdsWriter out;
    switch (kind) {
    case Fault::Kind::Error:
        return answer(FakeAnswer::error(1222, "Lock request time out period exceeded.").withSeverity(16, 51), out, rpc);
    // Severity 20 reaches the limit in answer() that sends the error and then returns false, so
    // the client is sent the message before the session ends.
    case Fault::Kind::Fatal:
        return answer(FakeAnswer::error(3624, "A system assertion check has failed. Check the SQL Server error log "
                                              "for details.")
                          .withSeverity(20),
                      out, rpc);
    case Fault::Kind::Timeout:
        break;
    }
    // An Attention is acknowledged inside the wait, after which the connection can take further
    // requests. No RunningRequest exists here, so a request stuck in this fault does not raise
    // maxRunning.
    waitOrCancel(kNoAnswer);
    return true; // a client that went away ends the session at its next read
}

void Session::run()
{
    if (login()) {
        while (auto message = m_packets.read()) {
            if (!serve(*message))
                break;
        }
    }
    // A reason set by this session wins over one left by endConnection(). If the client simply
    // closed, both are empty and the Disconnect entry has no text.
    if (m_endReason.empty())
        m_endReason = m_state.endReason(m_connection);
    record(Kind::Disconnect, m_endReason);
}

bool Session::login()
{
    auto preLogin = m_packets.read();
    // The handshake has a fixed order, pre-login and then Login7. Another type, or a closed
    // socket, ends the session without an answer.
    if (!preLogin || preLogin->type != static_cast<std::uint8_t>(PacketType::PreLogin))
        return false;
    if (!m_packets.send(preLoginAnswer(m_state.major, m_state.minor, m_state.build)))
        return false;
    auto request = m_packets.read();
    if (!request || request->type != static_cast<std::uint8_t>(PacketType::Login7))
        return false;
    m_server.spid = kFirstSpid + m_connection;
    auto parsed = parseLogin7(request->payload);
    if (!parsed)
        return false;
    m_login = std::move(*parsed);

    TdsWriter out;
    const std::string failed = "Login failed for user '" + m_login.user + "'.";
    const std::string requested = m_login.database.empty() ? "master" : m_login.database;
    // The lookup ignores case and returns the stored spelling: with "Sales" in the list, a login
    // asking for "SALES" ends up in "Sales".
    const auto database = m_state.database(requested);
    const bool admitted = m_state.admits(m_login.user, m_login.password);
    std::optional<FakeAnswer> refused;
    if (admitted && database) {
        // refusedEntry() reads the shared state under this lock. The scope is kept narrow because
        // database(), admits() and takeLogin() take the mutex themselves.
        std::lock_guard lock(m_state.mutex);
        refused = refusedEntry(m_state, m_connection, *database);
    }
    // takeLogin() stands last because it uses up one of the allowed logins; a login refused for
    // another reason stops the evaluation earlier and costs nothing.
    if (!admitted || !database || refused || !m_state.takeLogin()) {
        std::string numbers = "18456";
        if (refused) {
            writeMessage(out, refused->errors.front().native, refused->severity, 1, refused->errors.front().message);
            numbers = std::to_string(refused->errors.front().native) + " 18456";
        } else if (admitted) {
            // Also reached when takeLogin() alone said no, so a used-up login allowance looks to
            // the client like a database that cannot be opened.
            writeMessage(out, 4060, 11, 1,
                         "Cannot open database \"" + requested + "\" requested by the login. The login failed.");
            numbers = "4060 18456";
        }
        // Every refusal closes with this error, and the recorded text lists the numbers in the
        // order sent: "18456" for a wrong password, "4060 18456" for an unknown database.
        writeMessage(out, 18456, 14, 1, failed);
        writeDone(out, done::kError, kCmdOther, 0);
        record(Kind::LoginFailed, numbers);
        m_packets.send(out.bytes());
        return false;
    }
    enterDatabase(*database);
    // A size from 512 to 32767 is taken as asked, and anything else becomes 4096: 8000 stays 8000,
    // 0 gives 4096.
    const std::uint32_t packetSize = m_login.packetSize >= 512 && m_login.packetSize <= 32767 ? m_login.packetSize : 4096;
    writeEnvChangeText(out, EnvChange::Database, m_database, "master");
    writeMessage(out, 5701, 0, 2, "Changed database context to '" + m_database + "'.");
    writeEnvChangeBytes(out, EnvChange::Collation, kServerCollation, "");
    writeEnvChangeText(out, EnvChange::Language, "us_english", "");
    writeMessage(out, 5703, 0, 1, "Changed language setting to us_english.");
    writeLoginAck(out, m_state.major, m_state.minor, m_state.build);
    writeEnvChangeText(out, EnvChange::PacketSize, std::to_string(packetSize), std::to_string(packetSize));
    writeDone(out, 0, kCmdOther, 0);
    // Recorded before the send, so a client that has its login answer can already find the entry
    // in the transcript.
    record(Kind::Login);
    if (!m_packets.send(out.bytes()))
        return false;
    // Must follow the send: the login answer still goes out in the old packet size, and the new
    // one holds from the next message, once the client has been told.
    m_packets.setPacketSize(packetSize);
    return true;
}

bool Session::serve(const TdsMessage &message)
{
    const auto type = static_cast<PacketType>(message.type);
    // Only these three types count as requests. An Attention takes no request number, can't
    // trigger a fault and isn't slowed by the round trip.
    if (type == PacketType::SqlBatch || type == PacketType::Rpc || type == PacketType::TransactionManager)
        startRequest();
    switch (type) {
    case PacketType::SqlBatch: {
        TdsReader reader(message.payload);
        // The statement is everything after the headers, so the reader's position marks where the
        // UCS-2 text begins.
        if (!reader.skipAllHeaders())
            return false;
        return batch(ucs2BytesToUtf8(std::string_view(message.payload).substr(reader.position())), false);
    }
    case PacketType::Rpc:
        return rpc(message.payload);
    case PacketType::TransactionManager:
        return transactionRequest(message.payload);
    case PacketType::Attention: {
        // The answer has gone out already; the client waits for the acknowledgement.
        record(Kind::Attention);
        TdsWriter out;
        writeDone(out, done::kAttention, kCmdOther, 0);
        return m_packets.send(out.bytes());
    }
    default:
        return false;
    }
}

bool Session::batch(std::string text, bool rpc)
{
    // Recorded before anything can answer, so the transcript also holds batches that are refused
    // or faulted below, and the entry still sees m_fault.
    record(rpc ? Kind::Rpc : Kind::Batch, text);
    if (m_fault)
        return answerFault(rpc);
    TdsWriter out;
    // The first source with an answer wins, in this order: session rules, temporary table checks,
    // the responder, the rule book, the built-in answers. A batch stopped by the first two opens
    // no implicit transaction.
    if (auto refused = sessionRuleBefore(m_state, m_connection, text))
        return answer(*refused, out, rpc);
    if (auto missing = runTempTables(text))
        return answer(*missing, out, rpc);
    // Autocommit off: after the server ended the transaction, the next statement opens one.
    if (m_server.autocommitOff && m_server.tranCount == 0 && opensImplicitTransaction(text))
        beginTransaction(out);
    std::optional<FakeAnswer> ruled = m_state.respond(m_connection, m_database, text);
    if (!ruled)
        ruled = m_state.rules->answerFor(text);
    if (ruled) {
        // Session rules take effect only for a statement that succeeded in all its parts; a failed
        // one must not change what later batches meet.
        if (!ruled->failsAnyPart())
            sessionRuleAfter(m_state, m_connection, text);
        return answer(*ruled, out, rpc);
    }
    BuiltinResult builtin = answerBuiltin(text, m_server, m_database,
                                          [&](std::string_view name) { return m_state.database(name); });
    if (builtin.databaseChanged) {
        // Written before enterDatabase(), because m_database still holds the old name that the
        // notice has to carry.
        writeEnvChangeText(out, EnvChange::Database, *builtin.databaseChanged, m_database);
        writeMessage(out, 5701, 0, 1, "Changed database context to '" + *builtin.databaseChanged + "'.");
        enterDatabase(*builtin.databaseChanged);
    }
    if (builtin.databaseDropped)
        m_state.dropDatabase(*builtin.databaseDropped);
    if (!builtin.answer.failsAnyPart())
        sessionRuleAfter(m_state, m_connection, text);
    if (builtin.step == TransactionStep::Begin)
        beginTransaction(out);
    // An inner commit only lowers the count and tells the client nothing: 3 becomes 2. The commit
    // at 1 goes through endTransaction() and announces the end.
    if (builtin.step == TransactionStep::Commit && m_server.tranCount > 1)
        --m_server.tranCount;
    else if (builtin.step == TransactionStep::Commit)
        endTransaction(out, EnvChange::CommitTransaction);
    // A rollback ends all levels at once, so a count of 3 drops straight to 0.
    if (builtin.step == TransactionStep::Rollback)
        endTransaction(out, EnvChange::RollbackTransaction);
    return answer(builtin.answer, out, rpc);
}

bool Session::waitOrCancel(std::chrono::milliseconds delay)
{
    // A steady clock keeps the deadline right when the system time is changed. The time left is
    // cut to whole milliseconds, so a remainder under 1 ms ends the wait.
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (!m_packets.waitReadable(std::min(left, kAttentionPoll)))
            continue;
        // Waiting for input also returns when the peer closes, and this read tells the two apart.
        // A message other than an Attention is dropped and the wait goes on to the same deadline.
        auto message = m_packets.read();
        if (!message)
            return true; // gone: nothing more to answer
        if (message->type == static_cast<std::uint8_t>(PacketType::Attention)) {
            record(Kind::Attention);
            TdsWriter out;
            writeDone(out, done::kAttention, kCmdOther, 0);
            // The result is not needed: if the client is gone, the next read in run() finds out.
            m_packets.send(out.bytes());
            return true;
        }
    }
}

bool Session::answer(const FakeAnswer &answer, TdsWriter &out, bool rpc)
{
    // Lives through the delay and the send, so two connections whose delays overlap count as two
    // running requests.
    const RunningRequest running(m_state);
    if (answer.delay.count() > 0 && waitOrCancel(answer.delay))
        return true;
    // Tested after the delay, so a drop can be timed. Nothing in the buffer is sent, and
    // runTdsSession() closes the socket once run() has returned.
    if (answer.dropsConnection) {
        m_endReason = "dropped";
        return false;
    }
    const auto parts = answer.parts();
    bool fatal = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Only the final part is flagged as last, which lets writePart() tell the client whether
        // more results follow.
        writePart(out, *parts[i], i + 1 == parts.size(), rpc);
        fatal = fatal || (parts[i]->kind == FakeAnswer::Kind::Error && parts[i]->severity >= 20);
    }
    if (rpc) {
        // The status is 1 as soon as one part fails, even if others succeed. The closing DoneProc
        // is the one token without the more flag, so it ends the procedure's answer.
        writeReturnStatus(out, answer.failsAnyPart() ? 1 : 0);
        writeDone(out, answer.failsAnyPart() ? done::kError : 0, kCmdOther, 0, DoneToken::DoneProc);
    }
    // A fatal error ends the connection on the server's side.
    if (fatal)
        m_endReason = "fatal error";
    // The send comes first in the condition, so a fatal error still reaches the client before
    // false ends the session.
    return m_packets.send(out.bytes()) && !fatal;
}

void Session::writePart(TdsWriter &out, const FakeAnswer &part, bool last, bool rpc)
{
    // In a batch of two parts the first says more and the second does not. In an RPC both say
    // more, because answer() still adds the return status and DoneProc.
    const std::uint16_t more = last && !rpc ? 0 : done::kMore;
    const DoneToken token = rpc ? DoneToken::DoneInProc : DoneToken::Done;
    // The informational messages of a failed statement follow its errors ("The statement has
    // been terminated."); otherwise they come before the result.
    if (part.kind != FakeAnswer::Kind::Error)
        writeInfos(out, part);
    // Without an open transaction there is no descriptor to report, so the notice is left out.
    // Otherwise it precedes the part's result or errors.
    if (part.rollsBackTransaction && m_server.tranCount > 0)
        endTransaction(out, EnvChange::RollbackTransaction);
    // A row count of 0 and no row count differ: the first sets the count flag with 0 rows, the
    // second leaves the flag out.
    const std::uint16_t counted = part.rowCount ? done::kCount : 0;
    const std::uint64_t rows = part.rowCount.value_or(0);
    switch (part.kind) {
    case FakeAnswer::Kind::Rows: {
        std::vector<SqlType> types;
        for (std::size_t i = 0; i < part.rows.columns().size(); ++i) {
            // The fixture may give fewer types than columns, or one that does not parse; such
            // columns get the default for their definition.
            const auto given = i < part.sqlTypes.size() ? parseSqlType(part.sqlTypes[i]) : std::nullopt;
            types.push_back(given ? *given : defaultSqlType(part.rows.columns()[i]));
        }
        // Metadata and rows are built apart and joined to the answer only when every row could be
        // written. A failing row thus leaves no half result before its error message, and later
        // parts still follow.
        TdsWriter rowsOut;
        writeColumnMetadata(rowsOut, part.rows.columns(), types);
        std::string why;
        for (const DbRow &row : part.rows.rows()) {
            if (!writeRow(rowsOut, types, row, why)) {
                writeMessage(out, 50000, 16, 1, "Stand-in fixture: " + why);
                writeDone(out, more | done::kError, kCmdOther, 0, token);
                return;
            }
        }
        out.raw(rowsOut.bytes());
        writeDone(out, more | done::kCount, kCmdSelect, static_cast<std::uint64_t>(part.rows.rowCount()), token);
        return;
    }
    case FakeAnswer::Kind::Error:
        for (const DbError &error : part.errors)
            writeMessage(out, error.native, part.severity, part.state, error.message);
        writeInfos(out, part);
        writeDone(out, more | done::kError | counted, kCmdOther, rows, token);
        return;
    case FakeAnswer::Kind::NoErrorObject:
        // Reports failure through the error flag alone, with no message before it.
        writeDone(out, more | done::kError, kCmdOther, 0, token);
        return;
    case FakeAnswer::Kind::Ok:
        writeDone(out, more | counted, kCmdOther, rows, token);
        return;
    }
}

void writeInfos(TdsWriter &out, const FakeAnswer &part)
{
    for (const test::FakeMessage &info : part.infos)
        writeMessage(out, info.native, info.severity, info.state, info.text);
}

void Session::beginTransaction(TdsWriter &out)
{
    ++m_server.tranCount;
    // A nested begin only raises the count; the client keeps the descriptor it got for the
    // outermost level.
    if (m_server.tranCount > 1)
        return;
    TdsWriter descriptor;
    descriptor.u64(m_nextTransaction++);
    m_transaction = descriptor.take();
    writeEnvChangeBytes(out, EnvChange::BeginTransaction, m_transaction, "");
}

void Session::endTransaction(TdsWriter &out, EnvChange change)
{
    m_server.tranCount = 0;
    // The ended descriptor goes out as the old value, so it has to be written before it is
    // cleared.
    writeEnvChangeBytes(out, change, "", m_transaction);
    m_transaction.clear();
}

bool Session::transactionRequest(std::string_view payload)
{
    TdsReader reader(payload);
    const auto type = reader.skipAllHeaders() ? reader.u16() : std::nullopt;
    if (!type)
        return false;
    TdsWriter out;
    // The fault is checked after recording and before any change, so a begin that gets a fault
    // leaves the count and autocommitOff as they were.
    if (*type == kTmBegin) {
        record(Kind::Begin);
        if (m_fault)
            return answerFault(false);
        beginTransaction(out);
        m_server.autocommitOff = true;
    } else if (*type == kTmCommit || *type == kTmRollback) {
        const bool commit = *type == kTmCommit;
        reader.bVarchar(); // transaction name
        // A payload that ends before the flags reads as 0, meaning that no new transaction is
        // wanted.
        const bool again = (reader.u8().value_or(0) & kTmBeginAgain) != 0;
        record(commit ? Kind::Commit : Kind::Rollback);
        if (m_fault)
            return answerFault(false);
        // Unlike COMMIT in a batch, this ends every level at once: a count of 2 becomes 0.
        if (m_server.tranCount > 0)
            endTransaction(out, commit ? EnvChange::CommitTransaction : EnvChange::RollbackTransaction);
        // With the flag set, the end and the new begin travel in one answer, in that order.
        // Without it the session returns to autocommit, and batch() opens no transaction by
        // itself.
        m_server.autocommitOff = again;
        if (again)
            beginTransaction(out);
    } else {
        // An unknown request type gets an error but keeps the connection, whereas an unreadable
        // payload ends it above.
        writeMessage(out, 50000, 16, 1, "Stand-in: transaction request " + std::to_string(*type) + " is not supported.");
        writeDone(out, done::kError, kCmdOther, 0);
        return m_packets.send(out.bytes());
    }
    writeDone(out, 0, kCmdOther, 0);
    return m_packets.send(out.bytes());
}

// sp_executesql runs its first parameter; other procedures are recorded by name and succeed.
bool Session::rpc(std::string_view payload)
{
    TdsReader reader(payload);
    const auto nameLength = reader.skipAllHeaders() ? reader.u16() : std::nullopt;
    if (!nameLength)
        return false;
    std::string name;
    std::uint16_t procId = 0;
    // A length of 0xffff means that a procedure number follows instead of a name; other values are
    // the name's length in characters.
    if (*nameLength == 0xffff)
        procId = reader.u16().value_or(0);
    else
        name = reader.ucs2(*nameLength).value_or("");
    reader.u16(); // option flags
    const bool executeSql = procId == kProcExecuteSql || equalsNoCase(name, "sp_executesql");
    // The bracketed text, such as "<sp_who>" or "<procedure 7>", takes the same path as a
    // statement, so the responder and the rule book can answer it.
    if (!executeSql)
        return batch(name.empty() ? "<procedure " + std::to_string(procId) + ">" : "<" + name + ">", true);
    reader.bVarchar(); // parameter name
    reader.u8();       // status
    const auto type = reader.u8();
    std::string statement;
    if (type == kNTextType) {
        reader.u32(); // maximum length
        reader.skip(5);
        const auto bytes = reader.u32();
        statement = std::string(reader.raw(bytes.value_or(0)).value_or(""));
        return batch(ucs2BytesToUtf8(statement), true);
    }
    // Read before the type is checked; for a type other than nvarchar the value is simply not
    // used.
    const auto maxLength = reader.u16();
    if (type != kNVarCharType || !maxLength || !reader.skip(5))
        return batch("<sp_executesql with a statement the stand-in cannot read>", true);
    if (*maxLength == kPlpLength) {
        reader.skip(8); // total length
        // Stops at a zero length or when the payload runs out. Chunks of 8, 4 and 0 give 12 bytes,
        // or 6 characters. The bytes are joined before conversion, so a character split between
        // two chunks survives.
        while (auto chunk = reader.u32()) {
            if (*chunk == 0)
                break;
            statement += std::string(reader.raw(*chunk).value_or(""));
        }
    } else if (const auto bytes = reader.u16()) {
        statement = std::string(reader.raw(*bytes).value_or(""));
    }
    // Reading stops after the statement; the parameters behind it are neither decoded nor
    // recorded.
    return batch(ucs2BytesToUtf8(statement), true);
}

} // namespace

void runTdsSession(TdsStandin::State &state, int socket, int connection)
{
    Session(state, socket, connection).run();
    {
        // The entries go before the socket is closed. Otherwise endConnection() could shut down a
        // descriptor number that the system had already given to another connection.
        std::lock_guard lock(state.mutex);
        state.openSockets.erase(connection);
        state.currentDatabase.erase(connection);
        state.tempTables.endSession(connection);
    }
    close(socket);
}

} // namespace zuna::standin
