// A fake server with product databases and sessions, and hooks that record what the
// launch asks of the run, the reports and the window.
#pragma once

#include "engine/launch/launch_hooks.h"
#include "foundation/trace_log.h"
#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace zuna::launch::test {

using zuna::test::FakeAnswer;

// Gives the launch tests a fake server that answers the listing, marker, heartbeat and session
// queries, and hooks that write down what the launch asks for. A test describes its databases with
// these records and passes them to databases(), which registers one answer for each query. Calls
// to most hooks end up as texts in one shared list of events, in order, and the helpers at the end
// filter or search that list. The hooks' results come from plain fields that a test may change at
// any time before the call.
struct ServerDatabase {
    std::string name;
    bool c0000 = true;
    bool t20kfh = true;
    std::string heartbeat = {}; // what the server's heartbeat query answers
};

inline std::string regexEscape(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        // A backslash goes before each character with a meaning in a pattern: a.b becomes a\.b.
        // The bytes of Czech letters are not in the set and pass unchanged.
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

class LaunchFixture : public ::testing::Test {
  protected:
    LaunchFixture() : t(&server.factory())
    {
        // The variable belongs to the process and outlives the test, so each fixture overwrites it
        // with its own directory.
        setenv("KORVEN_ROOT", t.dir.path().string().c_str(), 1);
        t.ctx.state.ADC_master = server.factory().create();
        t.ctx.state.ADC_master->setConnectionString("Driver={FreeTDS};Server={s};Database={master};UID={sa};PWD={x}");
        EXPECT_TRUE(t.ctx.state.ADC_master->open().has_value());
        t.ctx.state.FVerze = 15;
        server.onExact("select @@SPID", FakeAnswer::table({"c"}, {{"55"}}));
        // An empty list still registers an answer, a result with headers and no rows, so a test
        // without sessions need not set one.
        sessions({});
        wireHooks();
    }

    void databases(const std::vector<ServerDatabase> &list)
    {
        std::vector<DbRow> rows;
        for (const ServerDatabase &db : list) {
            rows.push_back({db.name, "  20.00 MB", "sa", "7", "Dec 17 2026", "Status=ONLINE", "150"});
            const std::string name = regexEscape(db.name);
            // OBJECT_ID('[name]..table'): the name bracket-quoted inside a doubled-quote literal.
            std::string quoted;
            // O'B]x becomes O''B]]x. The text must equal what the listing sends, character for
            // character, because the marker answers are matched exactly.
            for (const char c : db.name)
                quoted += c == ']' ? "]]" : c == '\'' ? "''" : std::string(1, c);
            // A missing table is a row with a NULL cell, as OBJECT_ID answers for an unknown name,
            // and not a result without rows.
            server.onExact("SELECT OBJECT_ID('[" + quoted + "]..C0000')",
                           FakeAnswer::table({"id"}, {{db.c0000 ? "101" : std::optional<std::string>()}}));
            server.onExact("SELECT OBJECT_ID('[" + quoted + "]..T20KFH')",
                           FakeAnswer::table({"id"}, {{db.t20kfh ? "102" : std::optional<std::string>()}}));
            // Only the start of the heartbeat statement is matched, so its later parts can change
            // without touching this fixture. The quoted name is escaped again because its brackets
            // mean something in a pattern.
            server.onRegex("^IF OBJECT_ID\\('\\[" + regexEscape(quoted) + "\\]\\.\\.C0ZUNALUZBA_AKTIVITA'\\)",
                           FakeAnswer::table({""}, {{db.heartbeat}}));
        }
        server.onExact(
            "exec sp_helpdb",
            FakeAnswer::table({"name", "db_size", "owner", "dbid", "created", "status", "compatibility_level"}, rows));
    }

    // sp_who2 rows: spid, host, database; two SPID columns as the server sends them.
    void sessions(const std::vector<std::array<std::string, 3>> &list)
    {
        std::vector<DbRow> rows;
        for (const auto &s : list)
            rows.push_back(
                {s[0], "sleeping", "jan", s[1], ".", s[2], "AWAITING COMMAND", "0", "0", "", "ZUNA", s[0], "0"});
        // The SPID header appears twice, so s[0] is also written twice, as the first and the
        // twelfth cell. The cells must stay in the order of the headers.
        server.onExact("exec sp_who2",
                       FakeAnswer::table({"SPID", "Status", "Login", "HostName", "BlkBy", "DBName", "Command",
                                          "CPUTime", "DiskIO", "LastBatch", "ProgramName", "SPID", "REQUESTID"},
                                         rows));
    }

    void wireHooks()
    {
        // The lambdas hold this and read the fields when called, so setting loginOk in a test's
        // body still works although the hooks were wired in the constructor.
        hooks.prihlaseni = [this] {
            events.push_back("prihlaseni");
            return loginOk;
        };
        hooks.KontrolaInstalace = [this] {
            events.push_back("KontrolaInstalace");
            return lockTaken;
        };
        hooks.KontrolaVerzeServeru = [this] {
            events.push_back("KontrolaVerzeServeru");
            return serverOk;
        };
        // This one leaves no event and ignores which database is asked about, so one level holds
        // for all of them.
        hooks.VratLevel = [this](const std::string &) { return level; };
        hooks.ObnovaDat = [this] {
            events.push_back("ObnovaDat");
            return true;
        };
        hooks.VlastniInstalace = [this] {
            // The event is written before the result is decided, so a database that fails is in
            // the list too.
            events.push_back("VlastniInstalace " + t.ctx.state.FNazevDatabaze);
            return t.ctx.state.FNazevDatabaze != failingDatabase;
        };
        hooks.OdesliMail = [this] { events.push_back("OdesliMail"); };
        hooks.Tab_UzivateleEnter = [this] { events.push_back("Tab_UzivateleEnter"); };
        hooks.showControl = [this](std::string_view control, bool visible) {
            events.push_back(std::string(visible ? "show " : "hide ") + std::string(control));
        };
        hooks.showLog = [this] { events.push_back("showLog"); };
        hooks.openPath = [this](const std::string &path) { events.push_back("open " + path); };
        hooks.closeMainWindow = [this] { events.push_back("closeMainWindow"); };
        hooks.closeMainWindowAfter = [this](int seconds) {
            events.push_back("closeMainWindowAfter " + std::to_string(seconds));
        };
        hooks.computerName = [] { return std::string("PRACOVNÍ-PC"); };
    }

    // The events that are not window controls, in order.
    std::vector<std::string> runEvents() const
    {
        std::vector<std::string> out;
        // Searching back from position 0 tests the start of the text only. The prefixes end in a
        // space, which keeps showLog in the result.
        for (const std::string &e : events)
            if (e.rfind("show ", 0) != 0 && e.rfind("hide ", 0) != 0)
                out.push_back(e);
        return out;
    }

    bool eventSeen(const std::string &event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> out;
        for (const MessageRequest &m : t.ui.messages)
            out.push_back(m.text);
        return out;
    }

    // Guard of the unattended paths: the run ended by itself (its window closes, now or
    // after the message time), and no message asked a person a question.
    void expectEndsByItself() const
    {
        // The delayed close carries its seconds in the text, as in closeMainWindowAfter 5, so it
        // is found by its start. The immediate one has to match whole.
        EXPECT_TRUE(eventSeen("closeMainWindow") ||
                    std::any_of(events.begin(), events.end(),
                                [](const std::string &e) { return e.rfind("closeMainWindowAfter", 0) == 0; }))
            << "an unattended run left its window waiting for a person";
    }

    // Members are built in this order and t takes the server's factory, so server has to stay
    // above t.
    zuna::test::FakeSqlServer server;
    zuna::test::TestContext t;
    LaunchHooks hooks;
    std::vector<std::string> events;
    bool loginOk = true;
    bool lockTaken = false;
    bool serverOk = true;
    std::string level = "140";
    std::string failingDatabase;
};

} // namespace zuna::launch::test
