// What a core routine works with: the run's state, the UI port, the way to make
// connections and the clock. Passed by reference; owns nothing but the state.
#pragma once

#include "foundation/clock.h"
#include "foundation/db_connection.h"
#include "foundation/setup_state.h"
#include "foundation/ui_port.h"

#include <functional>

namespace zuna {

struct Context {
    Context(UiPort &ui, DbConnectionFactory &connections, const Clock &clock = systemClock())
        : ui(ui), connections(connections), clock(clock)
    {
    }

    SetupState state;
    UiPort &ui;
    DbConnectionFactory &connections;
    const Clock &clock;

    // Sets the progress position; the reinstall run replaces it to also move the lock row.
    std::function<void(Context &, int)> pozice = [](Context &ctx, int position) {
        ctx.state.progressPosition = position;
        ctx.ui.setProgress(position);
    };
};

} // namespace zuna
