// Program arguments on Windows: the raw command line split by our own Windows-rule splitter;
// the password hidden in the command line that other processes read from the parameter block.
#include "foundation/program_arguments.h"

#include "foundation/win_command_line.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <utility>

namespace zuna {

namespace {

std::string toUtf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

template <class C> bool isBlank(C c)
{
    return c == C(' ') || c == C('\t');
}

// Where argument number index stands in the raw line [begin, end), by the rules of
// splitCommandLine: the program name toggles quotes only; the rest escape quotes with
// backslashes and take "" inside quotes as a quote.
template <class C> std::pair<std::size_t, std::size_t> rawSpan(const C *line, std::size_t size, int index)
{
    std::size_t pos = 0;
    for (bool quoted = false; pos < size && (quoted || !isBlank(line[pos])); ++pos) {
        if (line[pos] == C('"'))
            quoted = !quoted;
    }
    for (int k = 1;; ++k) {
        while (pos < size && isBlank(line[pos]))
            ++pos;
        const std::size_t start = pos;
        bool quoted = false;
        while (pos < size && (quoted || !isBlank(line[pos]))) {
            if (line[pos] == C('\\')) {
                std::size_t count = 0;
                for (; pos < size && line[pos] == C('\\'); ++pos)
                    ++count;
                if (pos < size && line[pos] == C('"') && count % 2 == 1)
                    ++pos; // an escaped quote
                continue;
            }
            if (line[pos] == C('"')) {
                if (quoted && pos + 1 < size && line[pos + 1] == C('"')) {
                    pos += 2;
                    continue;
                }
                quoted = !quoted;
            }
            ++pos;
        }
        if (k == index)
            return {start, pos};
    }
}

// The process's own parameter block, as another process finds it.
const PEB *processBlock()
{
    using Query = NTSTATUS(NTAPI *)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess");
    if (!found)
        return nullptr;
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void *>(found));
    PROCESS_BASIC_INFORMATION info{};
    if (query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0)
        return nullptr;
    return info.PebBaseAddress;
}

template <class C> void overwrite(C *line, std::size_t size, int index)
{
    if (!line)
        return;
    const auto [from, to] = rawSpan(line, size, index);
    for (std::size_t i = from; i < to; ++i)
        line[i] = C('*');
}

} // namespace

std::vector<std::string> programArguments(int, char *[])
{
    std::vector<std::string> all = splitCommandLine(toUtf8(GetCommandLineW()));
    if (!all.empty())
        all.erase(all.begin()); // the program name
    return all;
}

namespace detail {

void overwriteArgumentMemory(int argc, char *argv[], int index)
{
    // The parameter block's line is what other processes read; GetCommandLineW usually
    // hands out that very buffer, GetCommandLineA a copy of its own.
    const PEB *peb = processBlock();
    wchar_t *block = nullptr;
    if (peb && peb->ProcessParameters) {
        UNICODE_STRING &line = peb->ProcessParameters->CommandLine;
        block = line.Buffer;
        overwrite(line.Buffer, line.Length / sizeof(wchar_t), index);
    }
    if (wchar_t *wide = GetCommandLineW(); wide && wide != block)
        overwrite(wide, std::wcslen(wide), index);
    if (char *narrow = GetCommandLineA())
        overwrite(narrow, std::strlen(narrow), index);
    if (index < argc && argv[index])
        std::memset(argv[index], '*', std::strlen(argv[index]));
}

} // namespace detail

} // namespace zuna
