// The configuration file on Windows: in the ANSI code page the service reads, readable by
// SYSTEM and Administrators only, in a folder that only they may change.
#include "service_installer/service_ini.h"

#include "platform/wide_text_win.h"
#include "service_installer/tool_failure.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace zuna::installer {

namespace {

// Writes the configuration file under a temporary name with a restricted access list, then moves
// it into place, so the final name appears only once the content is complete. The text passes from
// UTF-8 through UTF-16 into the service's code page on the way. A second entry point puts an
// access list on the service folder. Both lists start as SDDL text held by a Descriptor, which
// must outlive the call that uses its pointer.
constexpr UINT kServiceCodePage = 1250;

ToolFailure iniFailure(const std::wstring &path)
{
    return ToolFailure("EFCreateError", "Nelze vytvořit soubor " + narrow(path) + ". Chyba " +
                                            std::to_string(GetLastError()));
}

std::string toCodePage(const std::string &utf8)
{
    const std::wstring wide = widen(utf8);
    // A length of 0 makes WideCharToMultiByte fail, so empty text returns early.
    if (wide.empty())
        return {};
    // The first call only measures, the second fills. Sizes differ between encodings: "č" takes
    // two bytes in UTF-8 and one in Windows-1250.
    const int size = WideCharToMultiByte(kServiceCodePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(kServiceCodePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                        nullptr);
    return text;
}

// A security descriptor from its SDDL text, freed with the object.
class Descriptor {
  public:
    explicit Descriptor(const wchar_t *sddl)
    {
        // On failure m_descriptor stays null, which protectServiceFolder tests for. The function
        // allocates with LocalAlloc, hence LocalFree in the destructor, which accepts null.
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &m_descriptor, nullptr);
    }
    ~Descriptor() { LocalFree(m_descriptor); }
    // A copy would free the same memory twice.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    PSECURITY_DESCRIPTOR get() const { return m_descriptor; }

  private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

} // namespace

bool writeServiceIni(const std::filesystem::path &folder, const std::string &text)
{
    const std::wstring target = (folder / kServiceIniName).wstring();
    const std::wstring temporary = (folder / L".~ZunaSluzba.ini.tmp").wstring();
    // CREATE_NEW below fails on an existing file, so a leftover of an interrupted run has to go
    // first.
    DeleteFileW(temporary.c_str());
    Descriptor descriptor(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)");
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw iniFailure(target);
    const std::string bytes = toCodePage(text);
    DWORD written = 0;
    // The count is compared with the converted bytes, not with text.size(). The flush comes before
    // the move, so the final name does not precede its data.
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        throw iniFailure(target);
    }
    // No MOVEFILE_REPLACE_EXISTING: a file that appeared meanwhile is kept.
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    // DeleteFileW can overwrite the last error, so it is saved here and put back for iniFailure,
    // which reads it.
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    SetLastError(error);
    throw iniFailure(target);
}

void protectServiceFolder(const std::filesystem::path &folder)
{
    // OICI lets files and subfolders inherit each entry; P keeps the parent's entries out.
    Descriptor descriptor(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (!descriptor.get() || !GetSecurityDescriptorDacl(descriptor.get(), &present, &acl, &defaulted))
        return;
    std::wstring path = folder.wstring();
    // acl points into the descriptor's memory, so the descriptor must live until this call
    // returns.
    SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
                          nullptr);
}

} // namespace zuna::installer
