// The routines of the connected-users page: who else uses a database, disconnecting the
// selected sessions and telling their users.
#pragma once

#include "users/session_list.h"

#include <string>
#include <vector>

namespace zuna {
struct Context;
}

namespace zuna::users {

// The two message texts, for the database whose reinstall runs (FNazevDatabaze).
std::string noticeText(const std::string &database);
std::string disconnectText(const std::string &database);

// The master connection's own session number; -1 when it cannot be read.
long long ownSession(Context &ctx);

// Whether another user session (50 or above, not our own) has name as its current
// database, compared without regard to case.
bool existPripojeniUzivatele(Context &ctx, const std::string &name);

// Ends each selected session with kill and sends its computer the disconnect text.
// A session that is not a whole number, below 50, our own or already handled is skipped.
void UkoncitUzivatele(Context &ctx, const std::vector<Session> &selected);

// Sends the notice to the computers of the selected sessions, once per session.
void Button3Click(Context &ctx, const std::vector<Session> &selected);

} // namespace zuna::users
