// A context with a product-database connection to the fake server, for the report tests.
#pragma once

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace zuna::test {

// Starts each test with an open connection and a filled run state. The local settings are left to
// the test, which writes them with setLocalIni before it sends.
class ReportFixture : public testing::Test {
  protected:
    ReportFixture()
    {
        t.ctx.state.ADC_data = server.factory().create();
        // The braces keep the semicolon and the quote inside the password value.
        t.ctx.state.ADC_data->setConnectionString(
            "Driver={FreeTDS};Server={srv};Database={zIvuz_Firma};UID={sa};PWD={Adm1n;\"x}");
        t.ctx.state.FPassword = "Adm1n;\"x";
        // EXPECT, since a fatal gtest assertion cannot be used in a constructor.
        EXPECT_TRUE(t.ctx.state.ADC_data->open());
        t.ctx.state.FServer = "SRV\\SQL2019";
        t.ctx.state.FRei_databaze = "zIvuz_Firma";
    }

    void setLocalIni(const std::string &content) { writeFile(t.ctx.state.localSettingsPath, content); }
    void trace() { t.setIni("[DEBUG]\r\nPriorita=9\r\n"); }
    // Compares a whole log text; logContains looks for a part anywhere in the log.
    bool logHas(const std::string &text) const
    {
        const auto texts = t.runLogTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    bool logContains(const std::string &part) const { return t.runLog().find(part) != std::string::npos; }
    // Log lines that start with prefix.
    std::vector<std::string> logStartingWith(const std::string &prefix) const
    {
        std::vector<std::string> found;
        for (const std::string &text : t.runLogTexts()) {
            if (text.rfind(prefix, 0) == 0)
                found.push_back(text);
        }
        return found;
    }

    // Must stay above t, whose initialiser calls server.factory(). Destruction runs in reverse, so
    // t goes first.
    FakeSqlServer server;
    TestContext t{&server.factory()};
};

} // namespace zuna::test
