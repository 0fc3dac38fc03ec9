// Child processes on Windows: CreateProcessW, ShellExecuteExW and the registry.
#include "platform/child_process.h"

#include "platform/wide_text_win.h"

#include <shellapi.h>
#include <versionhelpers.h>

namespace zuna {

namespace {

SystemError lastError()
{
    const int code = static_cast<int>(GetLastError());
    return {code, systemErrorText(code)};
}

HANDLE handleOf(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

std::intptr_t nativeOf(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

// The code of an ended process; -1 when it cannot be read.
int endCode(HANDLE process)
{
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) ? static_cast<int>(code) : -1;
}

} // namespace

void ChildProcess::release()
{
    if (m_native == kNone)
        return;
    CloseHandle(handleOf(m_native));
    m_native = kNone;
}

// The process object is signalled at the end: unlike the exit code it cannot be mistaken
// for a process that exits with 259 (STILL_ACTIVE).
std::optional<int> ChildProcess::exitCode()
{
    if (m_ended || m_native == kNone)
        return m_exitCode;
    const DWORD state = WaitForSingleObject(handleOf(m_native), 0);
    if (state == WAIT_TIMEOUT)
        return std::nullopt;
    return ended(state == WAIT_OBJECT_0 ? endCode(handleOf(m_native)) : -1);
}

int ChildProcess::waitForExit()
{
    if (m_ended || m_native == kNone)
        return m_exitCode;
    if (WaitForSingleObject(handleOf(m_native), INFINITE) != WAIT_OBJECT_0)
        return ended(-1);
    return ended(endCode(handleOf(m_native)));
}

std::expected<ChildProcess, SystemError> createProcess(const std::string &program, const std::string &commandLine,
                                                       const std::string &workingFolder)
{
    const std::wstring application = widen(program);
    std::wstring line = widen(commandLine);
    line.push_back(L'\0'); // CreateProcessW may write into the command line
    const std::wstring folder = widen(workingFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.empty() ? nullptr : application.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE, nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return std::unexpected(lastError());
    CloseHandle(info.hThread);
    return ChildProcess(nativeOf(info.hProcess), info.dwProcessId, info.dwThreadId);
}

std::expected<ChildProcess, SystemError> shellExecute(const std::string &file, const std::string &parameters,
                                                      bool elevated, bool hidden, const std::string &workingFolder)
{
    const std::wstring target = widen(file);
    const std::wstring arguments = widen(parameters);
    const std::wstring folder = widen(workingFolder);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = elevated ? L"runas" : nullptr;
    info.lpFile = target.c_str();
    info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return std::unexpected(lastError());
    if (!info.hProcess) // started through DDE or an existing instance: nothing to wait for
        return ChildProcess();
    return ChildProcess(nativeOf(info.hProcess), GetProcessId(info.hProcess), 0);
}

std::string systemErrorText(int code)
{
    wchar_t *buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    if (length == 0 || !buffer)
        return {};
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // The system ends its texts with a full stop and a line break; the dialog does not want them.
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.'))
        text.pop_back();
    return narrow(text);
}

bool userAccountControlEnabled()
{
    if (!IsWindowsVistaOrGreater())
        return false;
    HKEY key = nullptr;
    // The system's own (64-bit) view, also when this program is a 32-bit one.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", 0,
                      KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(key, L"EnableLUA", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD && value != 0;
}

} // namespace zuna
