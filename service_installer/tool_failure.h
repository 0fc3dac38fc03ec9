// The error that ends an action of the service installer tool: written by its handler as
// "type name: message". It never leaves this library.
#pragma once

#include <stdexcept>
#include <string>

namespace zuna::installer {

class ToolFailure : public std::runtime_error {
  public:
    ToolFailure(std::string typeName, const std::string &message)
        : std::runtime_error(message), m_typeName(std::move(typeName))
    {
    }
    const std::string &typeName() const { return m_typeName; }

  private:
    std::string m_typeName;
};

// The silent abort of a refused service build.
inline ToolFailure abortAction()
{
    return ToolFailure("EAbort", "Operation aborted");
}

} // namespace zuna::installer
