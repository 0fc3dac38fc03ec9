// A main window over a temporary program folder and the fake server, with its messages
// answered and recorded and the handlers of the deferred start counted.
#pragma once

#include "shell/main_window.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/temp_dir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zuna {

class MainWindowFixture : public testing::Test {
  protected:
    void SetUp() override { setenv("KORVEN_ROOT", korven.file("KORVEN").c_str(), 1); }
    void TearDown() override
    {
        window.reset();
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }

    TFrm_srvMain &create(std::vector<std::string> arguments = {})
    {
        MainWindowSetup setup;
        setup.connections = &server.factory();
        setup.programFolder = programFolder.empty() ? folder.path().string() : programFolder;
        setup.programFile = folder.file("setupzuna");
        setup.arguments = std::move(arguments);
        setup.hooks = hooks;
        if (recordDeferredStart) {
            recorded(setup.hooks.B_InstalClick, "B_InstalClick");
            recorded(setup.hooks.B_UpravaClick, "B_UpravaClick");
        }
        recorded(setup.hooks.CreateTab_UvodzZuna, "CreateTab_UvodzZuna");
        setup.quitApplication = [this] { ++quits; };
        setup.messageHandler = [this](const MessageRequest &request) {
            messages.push_back(request.text);
            return static_cast<int>(mrOk);
        };
        window = std::make_unique<TFrm_srvMain>(std::move(setup));
        return *window;
    }

    // The hook records its call in calls, then runs what the test set, if anything.
    void recorded(WindowHandler &hook, const char *name)
    {
        hook = [this, then = hook, name](TFrm_srvMain &w) {
            calls.push_back(name);
            if (then)
                then(w);
        };
    }

    std::string runLog() const { return test::readFile(folder.file("setupzunaA.log")); }
    std::string allLog() const { return test::readFile(folder.file("setupzuna.log")); }

    test::TempDir folder;
    test::TempDir korven;
    test::FakeSqlServer server;
    MainWindowHooks hooks;
    std::string programFolder;        // the temporary folder when empty
    bool recordDeferredStart = true;  // false: the two steps stay missing
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    int quits = 0;
    std::unique_ptr<TFrm_srvMain> window;
};

} // namespace zuna
