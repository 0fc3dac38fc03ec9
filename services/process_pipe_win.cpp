// runProcess on Windows: CreateProcessW with inherited pipe ends, the command line quoted by
// the C runtime's rules; standard input, output and error served at once on three threads.
#include "services/process_pipe.h"

#include "platform/wide_text_win.h"
#include "foundation/win_command_line.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace zuna::services {

namespace {

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE *out() { return &m_h; }
    HANDLE get() const { return m_h; }
    void reset()
    {
        if (m_h && m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
        m_h = nullptr;
    }

  private:
    HANDLE m_h = nullptr;
};

std::string lastErrorText()
{
    const DWORD code = GetLastError();
    wchar_t *buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::string text = buffer ? narrow(buffer) : "Chyba " + std::to_string(code);
    LocalFree(buffer);
    return text;
}

// Our end is not inherited, the child's end is.
bool makePipe(Handle &read, Handle &write, bool childReads)
{
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(read.out(), write.out(), &sa, 0))
        return false;
    return SetHandleInformation(childReads ? write.get() : read.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

void readAll(HANDLE handle, std::string &target)
{
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
        target.append(buffer, got);
}

// Writes the input and closes the pipe; stops early when the child no longer reads (the
// pipe is broken: Windows raises no signal for it).
void writeAll(Handle &pipe, std::string_view input)
{
    while (!input.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(input.size(), 65536));
        DWORD written = 0;
        if (!WriteFile(pipe.get(), input.data(), chunk, &written, nullptr))
            break;
        input.remove_prefix(written);
    }
    pipe.reset();
}

} // namespace

std::expected<ProcessOutput, std::string> runProcess(const std::string &program,
                                                     const std::vector<std::string> &arguments,
                                                     std::string_view input, std::chrono::milliseconds timeout)
{
    Handle inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!makePipe(inRead, inWrite, true) || !makePipe(outRead, outWrite, false) ||
        !makePipe(errRead, errWrite, false))
        return std::unexpected(lastErrorText());
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = widen(joinArguments(all));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = inRead.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();

    // Standard input is written and standard error read on threads of their own while this
    // one reads standard output: a child that writes a lot before it has read all of its
    // input would wait for us while we waited for it. They start before the child, so that
    // nothing is left running when a thread cannot be had; closing the child's ends is what
    // ends them when there is no child.
    ProcessOutput result;
    std::vector<std::thread> workers;
    const auto releaseChildEnds = [&] {
        inRead.reset();
        outWrite.reset();
        errWrite.reset();
    };
    const auto joinWorkers = [&] {
        for (std::thread &worker : workers)
            worker.join();
    };
    try {
        workers.emplace_back([&] { writeAll(inWrite, input); });
        workers.emplace_back([&] { readAll(errRead.get(), result.err); });
    } catch (const std::system_error &error) {
        releaseChildEnds();
        joinWorkers();
        return std::unexpected(std::string(error.what()));
    }
    PROCESS_INFORMATION info{};
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &info) != 0;
    const std::string why = started ? std::string() : lastErrorText();
    releaseChildEnds();
    if (started && timeout.count() > 0) {
        // Ending the program closes its ends of the pipes, which ends the reads below.
        const HANDLE child = info.hProcess;
        const DWORD limit = static_cast<DWORD>(std::min<long long>(timeout.count(), 0x7FFFFFFF));
        try {
            workers.emplace_back([child, limit, &result] {
                if (WaitForSingleObject(child, limit) == WAIT_TIMEOUT) {
                    result.timedOut = true;
                    TerminateProcess(child, 1);
                }
            });
        } catch (const std::system_error &) {
            // Without the watchdog the wait has no limit, as without a timeout.
        }
    }
    if (started)
        readAll(outRead.get(), result.out);
    joinWorkers();
    if (!started)
        return std::unexpected(why);
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.exitCode = static_cast<int>(code);
    return result;
}

} // namespace zuna::services
