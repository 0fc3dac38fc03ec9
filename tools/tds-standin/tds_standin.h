// A stand-in for SQL Server that speaks TDS 7.4 on 127.0.0.1, answering from the rule book
// of the in-process fake, so that the real ODBC driver stack can be tested. A test server,
// not a database: it stores nothing.
#pragma once

#include "tests/support/fake_rules.h"
#include "tests/support/fake_sql_server.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuna::standin {

struct TranscriptEntry {
    enum class Kind {
        Login,       // text: empty
        LoginFailed, // text: the numbers of the errors sent ("18456", "4060 18456")
        Batch,       // text: the SQL text as received
        Rpc,         // text: the statement of sp_executesql, else "<procedure name or id>"
        Begin,       // transaction-manager requests
        Commit,
        Rollback,
        Attention,   // a cancel of the running request
        Disconnect,  // text: empty when the client closed; else why the server ended it
    };
    int connection = 0; // 1, 2, ... in the order of acceptance
    Kind kind = Kind::Batch;
    std::string login;
    std::string password; // as the login packet carried it (a test server; tests compare it)
    std::string app;
    std::string database; // current database of the connection at the time
    std::string text;
    int request = 0;   // batches, RPCs and transaction requests: 1, 2, ... over the whole run
    std::string fault; // the injected fault this request was answered with ("error", "fatal", "timeout")
};

const char *kindName(TranscriptEntry::Kind kind);

// A fault answered instead of one request (batch, RPC or transaction request), for sweeps:
// Error: error 1222 of severity 16, the connection stays usable;
// Fatal: error 3624 of severity 20, then the server closes the connection;
// Timeout: no answer until the client cancels (the cancel is acknowledged, the connection
// stays usable) or goes away.
struct Fault {
    enum class Kind { Error, Fatal, Timeout };
    Kind kind = Kind::Error;
    int request = 1;    // the k-th request (from 1)
    int connection = 0; // 0: counted over every connection of the run; n: on connection n only
};

const char *faultName(Fault::Kind kind);
// "KIND:K" (the k-th request of the run) or "KIND:K@C" (the k-th request of connection C);
// KIND is error, fatal or timeout. nullopt when the text is not of that form.
std::optional<Fault> parseFault(std::string_view text);

class TdsStandin {
  public:
    TdsStandin();
    // Answers from a rule book shared with an in-process fake (FakeSqlServer::rules()),
    // so one fixture serves both; the book must outlive the stand-in.
    explicit TdsStandin(test::FakeRuleBook &rules);
    ~TdsStandin(); // stops

    // Listens on 127.0.0.1:port (0: any free port); the port, or why it cannot.
    std::expected<int, std::string> start(int port = 0);
    // Closes the listener and every connection and waits for their threads.
    void stop();
    int port() const;

    // The answers: the same rules as the in-process fake. A statement no rule matches is
    // answered by the built-in server behaviour (USE, transactions, @@TRANCOUNT) or succeeds.
    test::FakeRuleBook &rules();
    // Answers computed from a model of the server (the reinstall fixtures, say), asked before
    // the rules with the connection's number and current database, as the in-process fake
    // asks its responder; nullopt leaves the statement to the rules. Calls are serialised.
    using Responder = std::function<std::optional<test::FakeAnswer>(const test::FakeSqlServer::Statement &)>;
    void setResponder(Responder responder);

    // Logins that may sign in; while none is added, any user and password may.
    void addLogin(std::string user, std::string password);
    // Databases that exist besides master, tempdb, model and msdb (names without regard to case;
    // a name known already is left as it is). DROP DATABASE removes one (3701 for none).
    void addDatabase(std::string name);
    void setServerVersion(int major, int minor, int build); // default 15.0.2000
    // Logins after the next n successful ones are refused with 18456 (n < 0: no limit).
    void refuseLoginsAfter(int n);
    // What SQL Server does to sessions (on by default): ALTER DATABASE x SET SINGLE_USER |
    // READ_COMMITTED_SNAPSHOT … WITH ROLLBACK IMMEDIATE ends every other session in x (their
    // next request fails as a lost connection); SINGLE_USER then admits one session to x
    // (924 for a login or USE) until MULTI_USER; KILL n ends session n (@@SPID: 50 + the
    // connection; 6104 for one's own, 6106 for no such session); RESTORE DATABASE x fails with
    // 3101 while another session is in x (3102 while this one is), DROP DATABASE with 3702.
    // Off: ALTER DATABASE ends no session, for a test that keeps a program path that a real
    // server would end until the program's fix lands.
    void setAlterDatabaseEndsSessions(bool on);
    // Temporary tables as the server keeps them (on by default): #local per session, ##global
    // seen by all, both gone with their session; a statement that reads one that does not
    // exist fails with 208 when it is reached, also in an IF condition whose first part is
    // false, but not in a branch that is not taken or in EXEC('…') text that is not reached.
    // Off: no such check, for a test that keeps such a program path until its fix lands.
    void setTemporaryTablesChecked(bool on);
    // Answers the request the fault names with it instead; several faults may be added.
    void addFault(Fault fault);
    // Every request waits this long before it is answered (a LAN or WAN round trip).
    void setRoundTrip(std::chrono::milliseconds delay);

    std::vector<TranscriptEntry> transcript() const;
    std::vector<std::string> batches() const; // the SQL texts of the batches, in order
    void clearTranscript();
    int connectionsAccepted() const;
    // Whether the connection with that number is still open.
    bool connectionOpen(int connection) const;
    // Most requests answered at the same time over all connections.
    int maxConcurrentRequests() const;
    // Closes every open connection, as a server that goes away does.
    void dropConnections();

    struct State;

  private:
    std::shared_ptr<State> m_state;
};

} // namespace zuna::standin
