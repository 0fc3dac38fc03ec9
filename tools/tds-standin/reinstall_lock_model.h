// The reinstall lock as a server keeps it: the global temporary table ##ZUNAREINSTALACE,
// made by one session, seen by all, gone when the session that made it ends.
#pragma once

#include "tests/support/fake_sql_server.h"

#include <functional>
#include <optional>
#include <string>

namespace zuna::standin {

class ReinstallLockModel {
  public:
    // sessionOpen: whether the connection with that number is still open.
    explicit ReinstallLockModel(std::function<bool(int)> sessionOpen);

    // The answer to a statement about the lock table; nullopt for any other statement.
    std::optional<test::FakeAnswer> answer(const test::FakeSqlServer::Statement &statement);
    bool held() const;

  private:
    std::function<bool(int)> m_sessionOpen;
    int m_holder = 0; // the connection that made the table; 0: none
    std::string m_database;
    std::string m_percent = "0.0000";
};

} // namespace zuna::standin
