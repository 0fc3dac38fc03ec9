// Entry and exit lines of a routine ("Z " / "K " + its name, priority "9").
#pragma once

#include "foundation/trace_log.h"

#include <string>
#include <utility>

namespace zuna::engine {

class RoutineTrace {
  public:
    RoutineTrace(Context &ctx, std::string name) : m_ctx(ctx), m_name(std::move(name))
    {
        _log(m_ctx, "Z " + m_name, "9");
    }
    ~RoutineTrace() { _log(m_ctx, "K " + m_name, "9"); }

    RoutineTrace(const RoutineTrace &) = delete;
    RoutineTrace &operator=(const RoutineTrace &) = delete;

  private:
    Context &m_ctx;
    std::string m_name;
};

} // namespace zuna::engine
