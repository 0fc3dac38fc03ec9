// What the stand-in answers by itself when no rule matches: USE, DROP DATABASE, the transaction
// statements, @@TRANCOUNT, @@SPID, DB_NAME() and KILL of no live session; everything else succeeds.
#pragma once

#include "tests/support/fake_rules.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zuna::standin {

// The server's side of one connection's transactions.
struct ServerSide {
    int tranCount = 0;
    bool autocommitOff = false; // the client asked for transactions through the manager
    int spid = 0;               // the session's number, as @@SPID reads it
};

enum class TransactionStep { None, Begin, Commit, Rollback };

struct BuiltinResult {
    test::FakeAnswer answer;
    std::optional<std::string> databaseChanged; // USE of an existing database, its catalog name
    std::optional<std::string> databaseDropped; // DROP DATABASE of an existing one, its catalog name
    TransactionStep step = TransactionStep::None;
};

// A name as written in SQL: [a]]b] → a]b; a plain name as it stands.
std::string unbracketed(std::string name);

bool isSystemDatabase(std::string_view name);

// Whether the batch opens a transaction when implicit transactions are on: reading @@ values,
// SET, USE, PRINT and the transaction statements do not.
bool opensImplicitTransaction(std::string_view sql);

// database: the catalog name of a database, nullopt when it does not exist.
BuiltinResult answerBuiltin(std::string_view sql, const ServerSide &server, std::string_view currentDatabase,
                            const std::function<std::optional<std::string>(std::string_view)> &database);

} // namespace zuna::standin
