// The application manifests of setupzuna (administrator rights) and ZunaSluzbaInstal (the
// caller's rights), read back as Windows reads them: resource 1 of type RT_MANIFEST.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace {

std::filesystem::path testFolder()
{
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

// The manifest text of a program, or empty when it carries none.
std::string manifestOf(const std::filesystem::path &program)
{
    HMODULE module = LoadLibraryExW(program.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return {};
    std::string text;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        HGLOBAL loaded = LoadResource(module, found);
        const auto *bytes = static_cast<const char *>(loaded ? LockResource(loaded) : nullptr);
        if (bytes)
            text.assign(bytes, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

struct ManifestCase {
    const char *program;
    const char *level;
};

class ManifestTest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTest, ProgramCarriesItsExecutionLevel)
{
    const std::string manifest = manifestOf(testFolder() / GetParam().program);
    ASSERT_FALSE(manifest.empty()) << GetParam().program;
    EXPECT_NE(manifest.find(std::string("<requestedExecutionLevel level=\"") + GetParam().level + "\""),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("urn:schemas-microsoft-com:asm.v3"), std::string::npos) << manifest;
    // Exactly one level: a second one would make Windows refuse to start the program.
    EXPECT_EQ(manifest.find("requestedExecutionLevel", manifest.find("requestedExecutionLevel") + 1),
              std::string::npos);
}

TEST(ManifestReadTest, ProgramBuiltWithoutTheResourceReadsEmpty)
{
    // The reading itself must be able to fail: the test program carries no manifest.
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    EXPECT_EQ(manifestOf(std::wstring(self, length)), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ManifestTest,
                         ::testing::Values(ManifestCase{"manifest_setupzuna.exe", "requireAdministrator"},
                                           ManifestCase{"manifest_ZunaSluzbaInstal.exe", "asInvoker"}),
                         [](const auto &info) {
                             return std::string(info.param.level);
                         });

} // namespace
