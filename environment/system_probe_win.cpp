// The probes on Windows: version information, the registry in the 32-bit view, version
// resources, WMI hot-fixes, the ODBC driver list and the signer of a downloaded package.
#include "environment/system_probe.h"

#include "environment/odbc_driver_list.h"
#include "platform/wide_text_win.h"
#include "environment/windows_version.h"

#include <softpub.h>
#include <wbemidl.h>
#include <wincrypt.h>
#include <wintrust.h>

#ifdef _MSC_VER
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zuna {

namespace {

// Gathers the machine's facts through Win32, COM and WinTrust and returns them as plain values,
// turning API failures into the empty, missing or error results of the interface. The probe object
// holds no data, so each call asks the system afresh. Registry reads go through a key object that
// closes itself, and the hot-fix query runs inside a COM scope. The signer check first verifies
// the file's signature and only then compares the certificate's name with the accepted ones. Text
// crosses to and from the wide Windows API through widen and narrow.
Architecture architectureOf(WORD processorArchitecture)
{
    switch (processorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
        return Architecture::X86;
    case PROCESSOR_ARCHITECTURE_AMD64:
        return Architecture::X64;
    case PROCESSOR_ARCHITECTURE_IA64:
        return Architecture::Ia64;
    case PROCESSOR_ARCHITECTURE_ARM:
        return Architecture::Arm;
    case 12: // PROCESSOR_ARCHITECTURE_ARM64
        return Architecture::Arm64;
    default:
        return Architecture::Unknown;
    }
}

// The long-mode bit of the extended processor features (x86 and x64 processors).
bool cpuSupportsLongMode()
{
#ifdef _MSC_VER
    int info[4] = {};
    __cpuid(info, 0x80000000);
    // Leaf 0x80000000 returns the highest extended leaf in EAX. The cast matters because such
    // values are negative as int, and a processor without leaf 0x80000001 must not be asked for
    // it.
    if (static_cast<unsigned>(info[0]) < 0x80000001u)
        return false;
    __cpuid(info, 0x80000001);
    // info[3] is EDX, where bit 29 is the long-mode flag.
    return (info[3] & (1 << 29)) != 0;
#elif defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid checks the highest supported leaf itself and returns 0 when this one is out of
    // range.
    if (!__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx & (1u << 29)) != 0;
#else
    return false;
#endif
}

// A key of HKEY_LOCAL_MACHINE opened for reading in the view a 32-bit process sees.
class RegistryKey {
  public:
    explicit RegistryKey(const std::string &path)
    {
        // KEY_WOW64_32KEY makes a 64-bit build read the same redirected keys as a 32-bit one. A
        // key that cannot be opened for whatever reason, denied access included, ends up null and
        // looks missing to the callers.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(path).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &m_key) !=
            ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~RegistryKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;

    explicit operator bool() const { return m_key != nullptr; }
    HKEY get() const { return m_key; }

  private:
    HKEY m_key = nullptr;
};

// COM for this thread while the object lives.
class ComScope {
  public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        // Each successful initialisation, S_FALSE included, must be balanced by CoUninitialize.
        // RPC_E_CHANGED_MODE means the thread already runs COM in another mode: COM is usable, but
        // this object has nothing to undo.
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;
    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

  private:
    HRESULT m_result;
};

// Releases the interface if there is one and clears the pointer, so it also suits pointers that a
// failed step left null.
template <typename T>
void releaseCom(T *&pointer)
{
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

// Appends the code in hexadecimal: "WMI nelze spustit" with E_ACCESSDENIED gives "WMI nelze
// spustit (0x80070005)". The code takes 11 of the 16 characters, terminator included.
std::string hresultText(const char *what, HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return std::string(what) + " (" + code + ")";
}

// Runs one WQL query in root\CIMV2 and answers whether an object came back. Each step in the
// else-if chain runs only when the one before it succeeded, and every outcome reaches the release
// code at the end. COM must already be initialised on the thread, and the query text must be
// checked by the caller.
std::expected<bool, std::string> queryHotFix(const std::wstring &query)
{
    IWbemLocator *locator = nullptr;
    IWbemServices *services = nullptr;
    IEnumWbemClassObject *found = nullptr;
    std::expected<bool, std::string> result = std::unexpected(std::string());
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void **>(&locator));
    BSTR nameSpace = SysAllocString(L"root\\CIMV2");
    BSTR language = SysAllocString(L"WQL");
    BSTR text = SysAllocString(query.c_str());
    if (FAILED(hr))
        result = std::unexpected(hresultText("WMI nelze spustit", hr));
    else if (FAILED(hr = locator->ConnectServer(nameSpace, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)))
        result = std::unexpected(hresultText("WMI root\\CIMV2 nelze připojit", hr));
    else if (FAILED(hr = CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                          RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE)))
        result = std::unexpected(hresultText("WMI nelze nastavit", hr));
    else if (FAILED(hr = services->ExecQuery(language, text, WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                            nullptr, &found)))
        result = std::unexpected(hresultText("Dotaz WMI selhal", hr));
    else {
        IWbemClassObject *object = nullptr;
        ULONG returned = 0;
        // One object is enough for the answer, so no more are fetched; the wait for it has no time
        // limit.
        hr = found->Next(static_cast<LONG>(WBEM_INFINITE), 1, &object, &returned);
        result = returned > 0;
        releaseCom(object);
    }
    SysFreeString(text);
    SysFreeString(language);
    SysFreeString(nameSpace);
    // The interfaces go in the reverse order of their creation, and those never obtained are still
    // null.
    releaseCom(found);
    releaseCom(services);
    releaseCom(locator);
    return result;
}

// The simple display name of the certificate that signed the file; the error when the
// signature does not verify.
std::expected<std::string, std::string> verifiedSignerName(const std::wstring &file)
{
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // VERIFY keeps the provider state alive after the call, so that the signer can be read from it
    // until the CLOSE call below.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    // Starts out as the error with the status, so a name can replace it only after a successful
    // verification.
    std::expected<std::string, std::string> result = std::unexpected(hresultText("neplatný podpis", status));
    if (status == ERROR_SUCCESS) {
        // These pointers belong to the WinTrust state and must not be freed here. Index 0 picks
        // the first signer and, in its chain, the signing certificate itself.
        CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR *signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        CRYPT_PROVIDER_CERT *certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
        if (certificate && certificate->pCert) {
            wchar_t name[512] = {};
            CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
            result = narrow(name);
        } else {
            result = std::unexpected(std::string("podepisující certifikát nelze přečíst"));
        }
    }
    // The state has to be closed after a failed verification as well. The name was copied before
    // this point because the certificate goes away with the state.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}

// Compares whole names without regard to case. The comparison is ordinal, so the user's locale
// does not change the result.
bool sameName(const std::string &a, const std::string &b)
{
    const std::wstring wa = widen(a);
    const std::wstring wb = widen(b);
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

class WindowsSystemProbe final : public SystemProbe {
  public:
    OsVersionFacts osVersion() override
    {
        OsVersionFacts facts;
        OSVERSIONINFOEXW info{};
        info.dwOSVersionInfoSize = sizeof info;
        // OSVERSIONINFOEXW begins with the fields of OSVERSIONINFOW, which allows the cast; the
        // size field tells the API which of the two it gets, and the fallback below only lowers
        // that size.
        bool extended = GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&info)) != 0;
        if (!extended) {
            info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
            GetVersionExW(reinterpret_cast<OSVERSIONINFOW *>(&info));
        }
        // info starts zeroed, so if both calls fail the id is 0 and maps to kPlatformUnknown.
        facts.platformId = info.dwPlatformId == VER_PLATFORM_WIN32_NT        ? kPlatformNt
                           : info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? kPlatformWin9x
                                                                             : kPlatformUnknown;
        facts.major = info.dwMajorVersion;
        facts.minor = info.dwMinorVersion;
        facts.build = info.dwBuildNumber;
        facts.servicePackText = narrow(info.szCSDVersion);
        // Without the extended data productType stays empty, and the version codes then treat the
        // machine as a server.
        if (extended) {
            facts.servicePackMajor = info.wServicePackMajor;
            facts.productType = info.wProductType;
        }
        SYSTEM_INFO system{};
        // A 32-bit process on x64 Windows gets the x64 answer here, where GetSystemInfo would say
        // x86.
        GetNativeSystemInfo(&system);
        facts.nativeArchitecture = architectureOf(system.wProcessorArchitecture);
        facts.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
        return facts;
    }

    bool processorIs64Bit() override
    {
        // A 32-bit Windows reports x86 even on a 64-bit processor; in that case CPUID decides.
        const Architecture arch = osVersion().nativeArchitecture;
        return arch == Architecture::X64 || arch == Architecture::Ia64 || arch == Architecture::Arm64 ||
               cpuSupportsLongMode();
    }

    std::string computerName() override
    {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        // On success size holds the length without the terminator.
        return GetComputerNameW(name, &size) ? narrow(std::wstring_view(name, size)) : std::string();
    }

    std::string systemFolder() override
    {
        wchar_t folder[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        // When the buffer is too small the call returns the size it needs, not 0, hence the upper
        // bound.
        return length > 0 && length < MAX_PATH ? narrow(std::wstring_view(folder, length)) : std::string();
    }

    bool registryKeyExists(const std::string &key) override { return static_cast<bool>(RegistryKey(key)); }

    std::optional<std::string> registryString(const std::string &key, const std::string &valueName) override
    {
        RegistryKey opened(key);
        if (!opened)
            return std::nullopt;
        const std::wstring name = widen(valueName);
        DWORD type = 0;
        DWORD size = 0;
        // The first call asks only for the type and the size in bytes. The key is open here, so a
        // missing value or another type gives empty text, not nullopt.
        if (RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::string();
        // The extra zero character covers strings stored without a terminator. "6.3" stored with
        // one has size 8, which makes a buffer of 5 characters, cut back to 3 by wcsnlen.
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(value.data()),
                             &size) != ERROR_SUCCESS)
            return std::string();
        value.resize(wcsnlen(value.c_str(), value.size()));
        return narrow(value);
    }

    std::optional<std::uint32_t> registryNumber(const std::string &key, const std::string &valueName) override
    {
        RegistryKey opened(key);
        if (!opened)
            return std::nullopt;
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        // Data longer than four bytes fails the call, and the type test rejects four-byte data
        // that is not a DWORD.
        if (RegQueryValueExW(opened.get(), widen(valueName).c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&value),
                             &size) != ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return value;
    }

    std::string fileVersion(const std::string &file) override
    {
        const std::wstring path = widen(file);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        if (size == 0)
            return {};
        std::string buffer(size, '\0');
        if (!GetFileVersionInfoW(path.c_str(), 0, size, buffer.data()))
            return {};
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        // fixed points into buffer, so the version text has to be built while buffer exists.
        if (!VerQueryValueW(buffer.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) || !fixed ||
            length < sizeof(VS_FIXEDFILEINFO))
            return {};
        return VersionString(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    }

    std::expected<bool, std::string> hotFixInstalled(const std::string &hotFixId) override
    {
        // The id goes into a WQL string literal: only letters and digits are taken.
        if (hotFixId.empty() ||
            !std::all_of(hotFixId.begin(), hotFixId.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
            return std::unexpected("Neplatné označení aktualizace " + hotFixId);
        // Must outlive the query, whose interfaces have to be released before CoUninitialize runs.
        ComScope com;
        if (!com.usable())
            return std::unexpected(std::string("COM nelze inicializovat"));
        return queryHotFix(L"SELECT * FROM Win32_QuickFixEngineering Where HotFixID=\"" + widen(hotFixId) + L"\"");
    }

    bool installsDrivers() override { return true; }

    std::expected<std::vector<std::string>, std::string> odbcDrivers() override { return installedOdbcDrivers(); }

    std::expected<void, std::string> verifySigner(const std::string &file,
                                                  const std::vector<std::string> &trustedSigners) override
    {
        const auto signer = verifiedSignerName(widen(file));
        if (!signer)
            return std::unexpected("Soubor " + file + " nemá platný digitální podpis: " + signer.error());
        // One match is enough; with an empty list every file is refused, even one with a valid
        // signature.
        for (const std::string &trusted : trustedSigners) {
            if (sameName(*signer, trusted))
                return {};
        }
        return std::unexpected("Soubor " + file + " podepsal nedůvěryhodný vydavatel \"" + *signer + "\"");
    }
};

} // namespace

std::unique_ptr<SystemProbe> makeSystemProbe()
{
    return std::make_unique<WindowsSystemProbe>();
}

} // namespace zuna
