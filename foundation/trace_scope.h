// Entry and exit lines of a routine, priority "9": the window's ("Z " + name through _log)
// or the library's ("Z funkce VQ_Lib." + name through _trace).
#pragma once

#include "foundation/trace_log.h"

#include <string>
#include <utility>

namespace zuna {

class TraceScope {
  public:
    enum class Kind { Window, Library };

    TraceScope(Context &ctx, std::string name, Kind kind = Kind::Window)
        : m_ctx(ctx), m_name(std::move(name)), m_kind(kind)
    {
        write("Z ");
    }
    ~TraceScope() { write("K "); }
    TraceScope(const TraceScope &) = delete;
    TraceScope &operator=(const TraceScope &) = delete;

  private:
    void write(const char *mark)
    {
        if (m_kind == Kind::Window)
            _log(m_ctx, mark + m_name, "9");
        else
            _trace(m_ctx, mark + std::string("funkce VQ_Lib.") + m_name, "9");
    }

    Context &m_ctx;
    std::string m_name;
    Kind m_kind;
};

} // namespace zuna
