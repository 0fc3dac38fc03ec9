// One client connection of the stand-in: pre-login, login, then requests until it ends.
#pragma once

#include "tools/tds-standin/tds_state.h"

namespace zuna::standin {

// Runs the connection to its end on the calling thread; the socket is closed afterwards.
void runTdsSession(TdsStandin::State &state, int socket, int connection);

} // namespace zuna::standin
