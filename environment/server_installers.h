// The start page's installations: SQL Server 2017 Express and Management Studio 2017 on a
// worker task that the UI thread polls, and the client installer in the foreground.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zuna {

struct Context;
class ProcessRunner;
class SystemInspection;

enum class InstallSlot { SqlExpress, ManagementStudio };

// What the installers change on the start page: the slots (label, bar, button over the
// bar) and the six start-page buttons.
class InstallerPage {
  public:
    virtual ~InstallerPage() = default;
    virtual void DisableAllButtons() = 0;
    virtual void EnableAllButtons() = 0;
    virtual void setSlotButtonVisible(InstallSlot slot, bool visible) = 0;
    virtual void setSlotText(InstallSlot slot, const std::string &text) = 0;
    virtual void setSlotPosition(InstallSlot slot, int position) = 0;
};

struct InstallerKit {
    Context &ctx;
    SystemInspection &inspection;
    ProcessRunner &runner;
    InstallerPage &page;
    std::chrono::milliseconds pollInterval{100};
};

// The server instance that the shipped configuration file creates, and its login.
inline constexpr const char *kExpressServer = ".\\korven";
inline constexpr const char *kExpressLogin = "SA";

// The exit codes of a setup program that mean success (3010: restart required).
bool setupSucceeded(int exitCode);

void Instal2008(InstallerKit kit);
void BMSInstallClick(InstallerKit kit);
void B_IstalaceKlientaClick(Context &ctx, ProcessRunner &runner);
// The address of the changes page; nothing (and a log line) when the setting is missing.
std::optional<std::string> cxButton4Click(Context &ctx);

} // namespace zuna
