// Scripted probe, recording process runner and downloader, and a recording start page for
// the tests of the inspection, prerequisite, driver and installer rules.
#pragma once

#include "platform/download.h"
#include "environment/process_runner.h"
#include "environment/server_installers.h"
#include "environment/system_probe.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zuna::test {

class FakeProbe final : public SystemProbe {
  public:
    OsVersionFacts facts;
    bool cpu64 = true;
    std::string name = "STROJ";
    std::string system = "C:\\Windows\\system32";
    std::set<std::string> keys;                               // existing registry keys
    std::map<std::string, std::string> strings;               // "key|value" -> text
    std::map<std::string, std::uint32_t> numbers;             // "key|value" -> number
    std::map<std::string, std::string> versions;              // file -> "a.b.c.d"
    std::expected<bool, std::string> hotFix = false;
    bool drivers = true;                                       // installsDrivers
    std::expected<std::vector<std::string>, std::string> driverList = std::vector<std::string>{};
    std::expected<void, std::string> signature;               // verifySigner's answer
    std::vector<std::string> verified;                         // files whose signer was asked

    OsVersionFacts osVersion() override { return facts; }
    bool processorIs64Bit() override { return cpu64; }
    std::string computerName() override { return name; }
    std::string systemFolder() override { return system; }
    bool registryKeyExists(const std::string &key) override { return keys.count(key) > 0; }
    std::optional<std::string> registryString(const std::string &key, const std::string &value) override
    {
        if (!keys.count(key))
            return std::nullopt;
        const auto found = strings.find(key + "|" + value);
        return found == strings.end() ? std::string() : found->second;
    }
    std::optional<std::uint32_t> registryNumber(const std::string &key, const std::string &value) override
    {
        const auto found = numbers.find(key + "|" + value);
        return found == numbers.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
    }
    std::string fileVersion(const std::string &file) override
    {
        const auto found = versions.find(file);
        return found == versions.end() ? std::string() : found->second;
    }
    std::expected<bool, std::string> hotFixInstalled(const std::string &) override { return hotFix; }
    bool installsDrivers() override { return drivers; }
    std::expected<std::vector<std::string>, std::string> odbcDrivers() override { return driverList; }
    std::expected<void, std::string> verifySigner(const std::string &file, const std::vector<std::string> &) override
    {
        verified.push_back(file);
        return signature;
    }
};

// Records every start; answers with a scripted exit code and may change the machine.
class RecordingRunner final : public ProcessRunner {
  public:
    struct Call {
        bool shell = false;
        ProcessCall call;
    };
    std::vector<Call> calls;
    std::optional<int> exitCode = 0;
    std::function<void(const ProcessCall &)> onRun;

    std::optional<int> runAndWait(Context &, const ProcessCall &call) override
    {
        calls.push_back({false, call});
        if (onRun)
            onRun(call);
        return exitCode;
    }
    std::expected<int, std::string> shellRunPumping(Context &, const ProcessCall &call) override
    {
        calls.push_back({true, call});
        if (onRun)
            onRun(call);
        if (!exitCode)
            return std::unexpected(std::string("nelze spustit"));
        return *exitCode;
    }
};

// Writes a small body to the file unless told to fail; records the addresses.
class FakeDownloader final : public Downloader {
  public:
    std::vector<std::string> urls;
    std::expected<void, std::string> answer;

    std::expected<void, std::string> fetchToFile(const std::string &url, const std::string &file) override;
};

// The start page as texts: what each slot shows and the buttons' state.
class RecordingPage final : public InstallerPage {
  public:
    struct Slot {
        bool buttonVisible = true;
        std::string text;
        int position = 0;
        std::vector<int> positions;
    };
    std::map<InstallSlot, Slot> slots;
    bool buttonsEnabled = true;
    std::vector<std::string> events;

    void DisableAllButtons() override;
    void EnableAllButtons() override;
    void setSlotButtonVisible(InstallSlot slot, bool visible) override;
    void setSlotText(InstallSlot slot, const std::string &text) override;
    void setSlotPosition(InstallSlot slot, int position) override;
};

// Windows version facts of an NT system.
OsVersionFacts ntFacts(unsigned major, unsigned minor, bool workstation, Architecture arch = Architecture::X64,
                       unsigned servicePack = 0);

} // namespace zuna::test
