// A context over a temporary program folder, the headless UI and a fixed clock.
#pragma once

#include "foundation/context.h"
#include "tests/support/headless_ui.h"
#include "tests/support/temp_dir.h"

#include <memory>

namespace zuna::test {

class FixedClock final : public Clock {
public:
    std::chrono::system_clock::time_point wall;
    std::chrono::steady_clock::time_point steady;
    std::chrono::system_clock::time_point wallNow() const override { return wall; }
    std::chrono::steady_clock::time_point steadyNow() const override { return steady; }
    void advance(std::chrono::milliseconds by)
    {
        wall += by;
        steady += by;
    }
};

// A factory that fails every connection; for tests that open none.
class NoConnections final : public DbConnectionFactory {
public:
    std::unique_ptr<DbConnection> create() override { return nullptr; }
};

struct TestContext {
    explicit TestContext(DbConnectionFactory *factory = nullptr);

    TempDir dir;
    HeadlessUi ui;
    FixedClock clock;
    NoConnections none;
    Context ctx;

    std::string runLog() const;                 // content of setupzunaA.log
    std::vector<std::string> runLogTexts() const; // the text part of each line
    void setIni(const std::string &content);    // writes setupzuna.ini
};

} // namespace zuna::test
