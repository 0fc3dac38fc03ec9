// Ownership of a started child process; the platform files read its end and release it.
#include "platform/child_process.h"

namespace zuna {

ChildProcess::ChildProcess(std::intptr_t native, std::uint32_t processId, std::uint32_t threadId)
    : m_native(native), m_processId(processId), m_threadId(threadId)
{
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : m_native(other.m_native), m_processId(other.m_processId), m_threadId(other.m_threadId), m_ended(other.m_ended),
      m_exitCode(other.m_exitCode)
{
    // Ownership moves: the source's destructor then finds nothing to release.
    other.m_native = kNone;
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    // Releasing first would lose the very child being kept.
    if (this == &other)
        return *this;
    // The child held so far is let go before its handle is overwritten.
    release();
    m_native = other.m_native;
    m_processId = other.m_processId;
    m_threadId = other.m_threadId;
    m_ended = other.m_ended;
    m_exitCode = other.m_exitCode;
    other.m_native = kNone;
    return *this;
}

ChildProcess::~ChildProcess()
{
    release();
}

// Once m_ended is set, exitCode and waitForExit answer from m_exitCode without asking the system
// again.
int ChildProcess::ended(int exitCode)
{
    m_ended = true;
    m_exitCode = exitCode;
    return exitCode;
}

} // namespace zuna
