// One stored script run on the data connection, with the error switch and the clean-up of
// a transaction the script left open.
#pragma once

#include <string>

namespace zuna {
struct Context;
}

namespace zuna::engine {

enum class ScriptResult {
    Done,             // every batch ran and no transaction was left open
    Failed,           // a batch failed, or the script left a transaction open (rolled back)
    ConnectionFailed, // a connection could not be opened or was lost: this database's reinstall ends
};

// The script runner on the script; afterwards a transaction the script left open on the
// data connection (possible with XACT_ABORT off) is rolled back and reported, so that
// nothing after it runs inside that transaction.
ScriptResult runStoredScript(Context &ctx, std::string script, int posun, bool threads);

// Error reports off (FHlasitChyby) while it lives; the previous value comes back on every
// path out, an exception included.
class SilentErrors {
  public:
    explicit SilentErrors(Context &ctx);
    ~SilentErrors();

    SilentErrors(const SilentErrors &) = delete;
    SilentErrors &operator=(const SilentErrors &) = delete;

  private:
    Context &m_ctx;
    bool m_previous;
};

} // namespace zuna::engine
