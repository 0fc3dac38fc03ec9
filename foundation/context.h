// What a core routine works with: the run's state, the UI port, the way to make
// connections and the clock. Passed by reference; owns nothing but the state.
#pragma once

#include "foundation/change_note.h"
#include "foundation/clock.h"
#include "foundation/db_connection.h"
#include "foundation/setup_state.h"
#include "foundation/ui_port.h"

#include <atomic>
#include <functional>
#include <memory>

namespace zuna {

// Where new connections come from. A watcher of a run (the trial) may point it at a factory
// of its own for a while; worker threads read it, so the factory is held atomically.
class ConnectionSource {
  public:
    explicit ConnectionSource(DbConnectionFactory &factory) : m_factory(&factory) {}
    ConnectionSource(const ConnectionSource &) = delete;
    ConnectionSource &operator=(const ConnectionSource &) = delete;

    std::unique_ptr<DbConnection> create() { return m_factory.load()->create(); }
    DbConnectionFactory &factory() const { return *m_factory.load(); }

    // Points the source at factory until the end of its scope, on every path out.
    class Redirect {
      public:
        Redirect(ConnectionSource &source, DbConnectionFactory &factory)
            : m_source(source), m_previous(source.m_factory.exchange(&factory))
        {
        }
        ~Redirect() { m_source.m_factory.store(m_previous); }
        Redirect(const Redirect &) = delete;
        Redirect &operator=(const Redirect &) = delete;

      private:
        ConnectionSource &m_source;
        DbConnectionFactory *m_previous;
    };

  private:
    std::atomic<DbConnectionFactory *> m_factory;
};

struct Context {
    Context(UiPort &ui, DbConnectionFactory &connections, const Clock &clock = systemClock())
        : ui(ui), connections(connections), clock(clock)
    {
    }

    SetupState state;
    UiPort &ui;
    ConnectionSource connections;
    const Clock &clock;

    // Sets the progress position; the reinstall run replaces it to also move the lock row.
    std::function<void(Context &, int)> pozice = [](Context &ctx, int position) {
        ctx.state.progressPosition = position;
        ctx.ui.setProgress(position);
    };

    // Told each change of the schema beside its log line; nothing by default.
    std::function<void(Context &, const ChangeNote &)> noteChange = [](Context &, const ChangeNote &) {};
};

} // namespace zuna
