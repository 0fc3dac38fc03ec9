// runProcess on Windows: CreateProcessW with inherited pipe ends, the command line quoted by
// the C runtime's rules; standard error is read on a second thread.
#include "services/process_pipe.h"

#include "environment/wide_text_win.h"
#include "foundation/win_command_line.h"

#include <windows.h>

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
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
        target.append(buffer, got);
}

struct ErrorReader {
    HANDLE handle;
    std::string text;
};

DWORD WINAPI readErrors(void *parameter)
{
    auto *reader = static_cast<ErrorReader *>(parameter);
    readAll(reader->handle, reader->text);
    return 0;
}

} // namespace

std::expected<ProcessOutput, std::string> runProcess(const std::string &program,
                                                     const std::vector<std::string> &arguments,
                                                     std::string_view input)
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
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info))
        return std::unexpected(lastErrorText());
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    DWORD written = 0;
    if (!input.empty())
        WriteFile(inWrite.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    inWrite.reset();
    ProcessOutput result;
    ErrorReader errors{errRead.get(), {}};
    Handle errorThread(CreateThread(nullptr, 0, readErrors, &errors, 0, nullptr));
    readAll(outRead.get(), result.out);
    if (errorThread.get())
        WaitForSingleObject(errorThread.get(), INFINITE);
    else
        readAll(errRead.get(), errors.text);
    result.err = std::move(errors.text);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    result.exitCode = static_cast<int>(code);
    return result;
}

} // namespace zuna::services
