// What the stand-in's connections share: rules, logins, databases, the transcript and the
// open sockets.
#pragma once

#include "tools/tds-standin/tds_standin.h"
#include "tools/tds-standin/temp_tables.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace zuna::standin {

struct TdsStandin::State {
    mutable std::mutex mutex;
    test::FakeRuleBook ownRules;
    test::FakeRuleBook *rules = &ownRules; // or a book shared with an in-process fake
    std::map<std::string, std::string> logins; // user → password
    std::vector<std::string> databases{"master", "tempdb", "model", "msdb"};
    int major = 15;
    int minor = 0;
    int build = 2000;
    std::vector<TranscriptEntry> transcript;
    int accepted = 0;
    int loginsLeft = -1; // < 0: no limit
    int running = 0;
    int maxRunning = 0;
    std::map<int, int> openSockets; // connection → socket
    int listenSocket = -1;
    int port = 0;
    std::thread acceptor;
    std::mutex responderMutex; // the responder's own, so a slow model never blocks the transcript
    TdsStandin::Responder responder;
    std::vector<std::thread> sessions;
    std::vector<Fault> faults;
    int requests = 0; // over every connection
    std::chrono::milliseconds roundTrip{0};
    std::map<int, std::string> endReasons; // connection → why the server ended it
    std::map<int, std::string> currentDatabase; // connection → its current database, while it lives
    std::set<std::string> singleUser;        // databases in single-user mode
    bool alterEndsSessions = true;
    TempTables tempTables;
    bool tempTablesChecked = true;

    void record(TranscriptEntry entry);
    // The database's name as the server knows it; nullopt when it does not exist.
    std::optional<std::string> database(std::string_view name) const;
    void dropDatabase(const std::string &name);
    // Whether the login may sign in with the password.
    bool admits(const std::string &user, const std::string &password) const;
    // The responder's answer to a statement of a connection; nullopt without one.
    std::optional<test::FakeAnswer> respond(int connection, const std::string &database, const std::string &sql);
    // Counts a successful login against the limit; false when the limit is used up.
    bool takeLogin();
    // Counts a request of a connection (its own number of it: sessionRequest); the request's
    // number over the run and the fault it is to be answered with.
    std::pair<int, std::optional<Fault::Kind>> takeRequest(int connection, int sessionRequest);
    // Ends an open connection from the server's side (it no longer counts as in its database);
    // call with the mutex held.
    void endConnection(int connection, std::string reason);
    // Why the server ended the connection; empty when it did not.
    std::string endReason(int connection) const;
};

} // namespace zuna::standin
