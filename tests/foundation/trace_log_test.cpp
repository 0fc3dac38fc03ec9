// Trace log lines, filter, error reports and the log merge.
#include "foundation/trace_log.h"

#include "foundation/file_io.h"
#include "foundation/ini_file.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace zuna {
namespace {

using test::readFile;
using test::TestContext;
using test::writeFile;
namespace fs = std::filesystem;

// Drives the trace log through a TestContext and checks what reaches the files. _log filters by
// the Priorita setting and writes stamped lines to the run log setupzunaA.log; _logFile and the
// error reports write there too, and PripojLog later moves that file onto the end of
// setupzuna.log. The filter remembers the setting between lines, so the last tests change the
// settings file in ways that size and time do not show. Several tests disturb the surroundings on
// purpose, with a folder in place of a file or a limit on file size.
TEST(TraceLogTest, LineHasStampMemoryFigureTextAndTrailingBlank)
{
    TestContext t;
    _log(t.ctx, "Z TFrm_srvMain.FormCreate", "0");
    _log(t.ctx, "", "0");
    _logFile(t.ctx, "library line");
    // The stamp ends with a blank and the memory part begins with one, hence two before the
    // bracket; _logFile lines carry no memory part, and an empty text still gives a line.
    const std::regex mainLine(R"(\d{1,2}\.\d{1,2}\.\d{4} \d{2}\.\d{2}\.\d{2}\.\d{3}  \[ Memory: \d+[.,]\d MB \]Z TFrm_srvMain\.FormCreate \r\n)"
                              R"(\d{1,2}\.\d{1,2}\.\d{4} \d{2}\.\d{2}\.\d{2}\.\d{3}  \[ Memory: \d+[.,]\d MB \] \r\n)"
                              R"(\d{1,2}\.\d{1,2}\.\d{4} \d{2}\.\d{2}\.\d{2}\.\d{3} library line \r\n)");
    EXPECT_TRUE(std::regex_match(t.runLog(), mainLine)) << t.runLog();
}

struct StampCase {
    int year, month, day, hour, minute, second, millisecond;
    const char *expected;
};

class TraceLogStampTest : public testing::TestWithParam<StampCase> {};

TEST_P(TraceLogStampTest, DayAndMonthWithoutLeadingZeros)
{
    const StampCase &c = GetParam();
    TestContext t;
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so March 2026 is 126 and 2.
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // -1 lets mktime find out whether summer time applies; a fixed 0 would move summer dates by an
    // hour.
    local.tm_isdst = -1;
    t.clock.wall = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(c.millisecond);
    _log(t.ctx, "x", "0");
    _logFile(t.ctx, "y");
    const std::string log = t.runLog();
    const std::string stamp = c.expected;
    EXPECT_EQ(log.substr(0, stamp.size() + 3), stamp + " [ ");
    EXPECT_NE(log.find("\r\n" + stamp + "y \r\n"), std::string::npos) << log;
}

// Day and month stay unpadded while the time is padded, milliseconds to three digits: 42 becomes
// 042.
const StampCase kStampCases[] = {
    {2026, 3, 7, 14, 5, 9, 42, "7.3.2026 14.05.09.042 "},
    {2026, 12, 31, 0, 0, 0, 0, "31.12.2026 00.00.00.000 "},
    {2027, 1, 1, 23, 59, 59, 999, "1.1.2027 23.59.59.999 "},
};

INSTANTIATE_TEST_SUITE_P(Cases, TraceLogStampTest, testing::ValuesIn(kStampCases));

struct PriorityCase {
    const char *setting; // nullptr: no settings file
    bool mainZero;
    bool mainNine;
    bool libraryTrace;
};

class TraceLogPriorityTest : public testing::TestWithParam<PriorityCase> {};

TEST_P(TraceLogPriorityTest, FiltersBySetting)
{
    const PriorityCase &c = GetParam();
    TestContext t;
    if (c.setting)
        t.setIni(std::string("[DEBUG]\r\nPriorita=") + c.setting + "\r\n");
    _log(t.ctx, "zero", "0");
    _log(t.ctx, "nine", "9");
    _trace(t.ctx, "trace", "9");
    const auto texts = t.runLogTexts();
    auto has = [&](const std::string &s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
    EXPECT_EQ(has("zero"), c.mainZero);
    EXPECT_EQ(has("nine"), c.mainNine);
    EXPECT_EQ(has("trace"), c.libraryTrace);
}

// A priority 0 line passes in each row, even with no file or an empty value; priority 9 needs the
// setting 9.
const PriorityCase kPriorityCases[] = {
    {nullptr, true, false, false},
    {"", true, false, false},
    {"9", true, true, true},
    {"0", true, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, TraceLogPriorityTest, testing::ValuesIn(kPriorityCases));

TEST(TraceLogTest, WorkerLinesAreWrittenByTheUiThreadWhileItProcessesEvents)
{
    TestContext t;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            _log(t.ctx, "worker " + std::to_string(i), "0");
        done = true;
    });
    // The loop stops once the worker has finished and handles nothing afterwards, so finding 50
    // entries relies on _log in a worker returning after the UI thread has written its line.
    while (!done)
        t.ui.processEvents();
    worker.join();
    const auto texts = t.runLogTexts();
    ASSERT_EQ(texts.size(), 50u);
    EXPECT_EQ(texts.front(), "worker 0");
    EXPECT_EQ(texts.back(), "worker 49");
    EXPECT_EQ(t.ui.handedOff, 50);
}

TEST(TraceLogTest, UnwritableLogGoesToTheDebugWindow)
{
    TestContext t;
    fs::create_directory(t.dir.path() / "setupzunaA.log"); // a folder cannot be appended to
    EXPECT_TRUE(_log(t.ctx, "line", "0"));
    // The notice comes first and the line itself, with its trailing blank, as the fourth entry;
    // _log returns true although the file took nothing.
    ASSERT_EQ(t.ui.debugLines.size(), 4u);
    EXPECT_EQ(t.ui.debugLines[0], "Nelze zapisovat do souboru " + (t.dir.path() / "setupzunaA.log").string() +
                                      " pravděpodobně je zakázán zápis do souboru");
    EXPECT_EQ(t.ui.debugLines[1], "");
    EXPECT_NE(t.ui.debugLines[3].find("line "), std::string::npos);
}

TEST(TraceLogTest, MultiLineTextStaysOneEntry)
{
    TestContext t;
    _log(t.ctx, "select 1\r\nfrom x", "0");
    _log(t.ctx, "next", "0");
    EXPECT_EQ(t.runLogTexts(), (std::vector<std::string>{"select 1\r\nfrom x", "next"}));
}

TEST(TraceLogTest, PasswordNeverReachesTheLog)
{
    TestContext t;
    t.ctx.state.FPassword = "Tajne1";
    _log(t.ctx, "exec x 'Tajne1'", "0");
    // This password is not FPassword, so it has to be recognised by its PWD= key in the connection
    // string.
    _logFile(t.ctx, "Driver={FreeTDS};PWD={other};UID=sa");
    const std::string log = t.runLog();
    EXPECT_EQ(log.find("Tajne1"), std::string::npos);
    EXPECT_EQ(log.find("other"), std::string::npos);
}

TEST(ErrorReportTest, FirstErrorIsKeptAndShownUnlessSilent)
{
    TestContext t;
    _error(t.ctx, "Titulek", "prvni", true);
    // Silent mode starts between the two errors: the second is still logged but shows no message,
    // and the kept text stays that of the first.
    t.ctx.state.TichyRezim = true;
    _error(t.ctx, "Titulek", "druha", true);
    EXPECT_TRUE(t.ctx.state.FBylaChyba);
    EXPECT_EQ(t.ctx.state.FBylaChybaText, "Titulek prvni");
    ASSERT_EQ(t.ui.messages.size(), 1u);
    EXPECT_EQ(t.ui.messages[0].text, "prvni");
    EXPECT_EQ(t.ui.messages[0].caption, "Titulek");
    const auto texts = t.runLogTexts();
    EXPECT_EQ(texts, (std::vector<std::string>{"Titulek prvni", "Titulek druha"}));
}

TEST(ErrorReportTest, NothingHappensWhileErrorsAreNotReported)
{
    TestContext t;
    // At this setting _error also logs its entry and exit lines, which proves that it ran and
    // stopped before reporting.
    t.setIni("[DEBUG]\nPriorita=9\n");
    t.ctx.state.FHlasitChyby = false;
    _error(t.ctx, "T", "x", true);
    EXPECT_FALSE(t.ctx.state.FBylaChyba);
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_EQ(t.runLogTexts(), (std::vector<std::string>{"Z TFrm_srvMain._error", "K TFrm_srvMain._error"}));
}

TEST(ErrorReportTest, LibraryReportLogsWithoutFilterAndLeavesFlags)
{
    TestContext t;
    // Unlike _error this sets no FBylaChyba, and it logs with no settings file present.
    _ErrorMsg(t.ctx, "Chyba", "text", true);
    EXPECT_FALSE(t.ctx.state.FBylaChyba);
    EXPECT_EQ(t.runLogTexts(), (std::vector<std::string>{"Chyba text"}));
    EXPECT_EQ(t.ui.messages.size(), 1u);
}

TEST(PripojLogTest, AppendsRunLogToAccumulatedLogAndDeletesIt)
{
    TestContext t;
    writeFile(t.dir.path() / "setupzuna.log", "old\r\n");
    writeFile(t.dir.path() / "setupzunaA.log", "run\r\n");
    PripojLog(t.ctx);
    EXPECT_EQ(readFile(t.dir.path() / "setupzuna.log"), "old\r\nrun\r\n");
    EXPECT_FALSE(fs::exists(t.dir.path() / "setupzunaA.log"));
}

TEST(PripojLogTest, CopiesRunLogWhenNoAccumulatedLogExists)
{
    TestContext t;
    writeFile(t.dir.path() / "setupzunaA.log", "run\r\n");
    PripojLog(t.ctx);
    EXPECT_EQ(readFile(t.dir.path() / "setupzuna.log"), "run\r\n");
    EXPECT_FALSE(fs::exists(t.dir.path() / "setupzunaA.log"));
}

TEST(PripojLogTest, MissingRunLogLeavesNothingBehind)
{
    TestContext t;
    PripojLog(t.ctx);
    EXPECT_FALSE(fs::exists(t.dir.path() / "setupzuna.log"));
    writeFile(t.dir.path() / "setupzuna.log", "old\r\n");
    PripojLog(t.ctx);
    EXPECT_EQ(readFile(t.dir.path() / "setupzuna.log"), "old\r\n");
}

TEST(PripojLogTest, AppendsARunLogLargerThanOneBlockWhole)
{
    TestContext t;
    // The extra 12345 bytes keep the length off a round block size, so a short last block is
    // covered too.
    std::string run(2 * 1024 * 1024 + 12345, 'x');
    // A letter that depends on the position stands at each 997th byte ('a' at 0, 'j' at 997, as
    // 997 % 26 is 9), so a lost or swapped block shows.
    for (std::size_t i = 0; i < run.size(); i += 997)
        run[i] = static_cast<char>('a' + i % 26);
    writeFile(t.dir.path() / "setupzuna.log", "old\r\n");
    writeFile(t.dir.path() / "setupzunaA.log", run);
    PripojLog(t.ctx);
    // EXPECT_TRUE on the comparison keeps a failure from printing two strings of 2 MB.
    EXPECT_TRUE(readFile(t.dir.path() / "setupzuna.log") == "old\r\n" + run);
}

TEST(PripojLogTest, KeepsTheRunLogWhenTheAccumulatedLogCannotBeWritten)
{
    TestContext t;
    fs::create_directory(t.dir.path() / "setupzuna.log");
    writeFile(t.dir.path() / "setupzunaA.log", "run\r\n");
    PripojLog(t.ctx);
    EXPECT_EQ(readFile(t.dir.path() / "setupzunaA.log"), "run\r\n");
}

// A disk that fills up part-way: the file-size limit makes writes past it fail, for root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, it
        // lets the write fail with an error instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        // Just the soft limit drops; the hard one stays, so the destructor can raise the limit
        // again without privileges.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // Restored after the limit: in the other order a write in between could still end the
        // process.
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(PripojLogTest, MergeThatFailsPartWayLeavesTheAccumulatedLogAsItWas)
{
    TestContext t;
    const std::string run(3 * 1024 * 1024, 'r');
    writeFile(t.dir.path() / "setupzuna.log", "old\r\n");
    writeFile(t.dir.path() / "setupzunaA.log", run);
    {
        // The merged file needs 5 + 3,145,728 bytes but may reach no more than 1,048,676, so
        // writing can begin and must then fail.
        FileSizeLimit limit(1024 * 1024 + 100);
        PripojLog(t.ctx);
    }
    // A part already added must be taken back, or the later retry would leave it in the log beside
    // the full run.
    EXPECT_EQ(readFile(t.dir.path() / "setupzuna.log"), "old\r\n");
    EXPECT_EQ(readFile(t.dir.path() / "setupzunaA.log").size(), run.size());

    PripojLog(t.ctx); // room again: the run is in the accumulated log once
    EXPECT_TRUE(readFile(t.dir.path() / "setupzuna.log") == "old\r\n" + run);
    EXPECT_FALSE(fs::exists(t.dir.path() / "setupzunaA.log"));
}

TEST(PripojLogTest, CopyThatFailsPartWayLeavesNoAccumulatedLog)
{
    TestContext t;
    writeFile(t.dir.path() / "setupzunaA.log", std::string(2 * 1024 * 1024, 'r'));
    {
        FileSizeLimit limit(1024 * 1024);
        PripojLog(t.ctx);
    }
    // A partial copy left here would be taken for the accumulated log, and the next merge would
    // add the whole run behind it.
    EXPECT_FALSE(fs::exists(t.dir.path() / "setupzuna.log"));
    EXPECT_TRUE(fs::exists(t.dir.path() / "setupzunaA.log"));
}

// --- the priority filter reads the settings only when they changed ---

// A settings file last changed an hour ago, as it is during a run.
void writeSettledIni(TestContext &t, const std::string &content, std::chrono::seconds age = std::chrono::hours(1))
{
    t.setIni(content);
    // Set after setIni, since writing the file stamps it with the present time.
    fs::last_write_time(t.ctx.state.settingsPath, fs::file_time_type::clock::now() - age);
}

std::size_t linesWith(const TestContext &t, const std::string &text)
{
    const auto texts = t.runLogTexts();
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST(TraceFilterTest, UnchangedSettingsAreNotOpenedForEveryLine)
{
    TestContext t;
    writeSettledIni(t, "[DEBUG]\r\nPriorita=9\r\n");
    _log(t.ctx, "first", "9");
    const std::uint64_t before = fileOpenCount();
    for (int i = 0; i < 100; ++i)
        _log(t.ctx, "line", "9");
    EXPECT_EQ(fileOpenCount() - before, 100u); // the log file's appends, nothing more
    EXPECT_EQ(linesWith(t, "line"), 100u);
}

TEST(TraceFilterTest, EditTakesEffectAtTheNextLine)
{
    TestContext t;
    writeSettledIni(t, "[DEBUG]\r\nPriorita=9\r\n");
    _log(t.ctx, "a", "9");
    // Written in place, same size, as an editor saves it: only the time tells.
    writeSettledIni(t, "[DEBUG]\r\nPriorita=8\r\n", std::chrono::minutes(30));
    // Setting 8 refuses priority 9 and lets 8 through, so the pair b and c shows that the new
    // value was read, not just that the old one was dropped.
    _log(t.ctx, "b", "9");
    _log(t.ctx, "c", "8");
    // Saved again at once: within the file clock's step, the time may not tell.
    t.setIni("[DEBUG]\r\nPriorita=7\r\n");
    _log(t.ctx, "d", "8");
    t.setIni("[DEBUG]\r\nPriorita=9\r\n");
    _log(t.ctx, "e", "9");
    EXPECT_EQ(t.runLogTexts(), (std::vector<std::string>{"a", "c", "e"}));
}

TEST(TraceFilterTest, SettingsFileThatAppearsOrGoesIsSeen)
{
    TestContext t;
    _log(t.ctx, "a", "9");
    writeSettledIni(t, "[DEBUG]\r\nPriorita=9\r\n");
    _log(t.ctx, "b", "9");
    fs::remove(t.ctx.state.settingsPath);
    // With the file gone the filter must go back to refusing priority 9 instead of keeping the
    // last value it read.
    _log(t.ctx, "c", "9");
    EXPECT_EQ(t.runLogTexts(), (std::vector<std::string>{"b"}));
}

// Each way a settings file changes under a running program, made so that size and
// modification time stay as they were: only the file's number, status time or link tells.
TEST(TraceFilterTest, ChangeOfEveryKindIsSeenAtTheNextLine)
{
    using Change = void (*)(TestContext &, fs::file_time_type settled);
    const struct {
        const char *name;
        Change change;
        std::vector<std::string> written;
    } cases[] = {
        {"rewrite renamed over the file, as _WriteIni saves",
         [](TestContext &t, fs::file_time_type settled) {
             // The rename puts a new file in place, so its number differs although the time is set
             // back.
             ASSERT_TRUE(_WriteIni(t.ctx, "DEBUG", "Priorita", "8", t.ctx.state.settingsPath));
             fs::last_write_time(t.ctx.state.settingsPath, settled);
         },
         {"a", "c"}},
        {"edit in place, same size and time",
         [](TestContext &t, fs::file_time_type settled) {
             t.setIni("[DEBUG]\r\nPriorita=8\r\n");
             // Setting the modification time back itself updates the status time, which cannot be
             // set this way and so gives the edit away.
             fs::last_write_time(t.ctx.state.settingsPath, settled);
         },
         {"a", "c"}},
        {"file renamed away",
         [](TestContext &t, fs::file_time_type) {
             fs::rename(t.ctx.state.settingsPath, t.ctx.state.settingsPath + ".old");
         },
         {"a"}},
        {"link pointed at another file",
         [](TestContext &t, fs::file_time_type settled) {
             const std::string other = t.ctx.state.settingsPath + ".other";
             writeFile(other, "[DEBUG]\r\nPriorita=8\r\n");
             fs::last_write_time(other, settled);
             fs::create_symlink(other, t.ctx.state.settingsPath + ".link");
             // rename replaces the link itself, not its target; the other file has the same size
             // and time but another number.
             fs::rename(t.ctx.state.settingsPath + ".link", t.ctx.state.settingsPath);
         },
         {"a", "c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestContext t;
        const auto settled = fs::file_time_type::clock::now() - std::chrono::hours(1);
        // The case name selects the set-up: a name that begins with link starts out from a
        // symlink, so renaming a case can change what it tests.
        if (std::string_view(c.name).starts_with("link")) {
            const std::string target = t.ctx.state.settingsPath + ".first";
            writeFile(target, "[DEBUG]\r\nPriorita=9\r\n");
            fs::last_write_time(target, settled);
            fs::create_symlink(target, t.ctx.state.settingsPath);
        } else {
            t.setIni("[DEBUG]\r\nPriorita=9\r\n");
            fs::last_write_time(t.ctx.state.settingsPath, settled);
        }
        _log(t.ctx, "a", "9");
        _log(t.ctx, "a", "9"); // from the cache
        c.change(t, settled);
        _log(t.ctx, "b", "9");
        _log(t.ctx, "c", "8");
        auto texts = t.runLogTexts();
        // Equal neighbours shrink to one, so a, a, c is compared as a, c.
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        EXPECT_EQ(texts, c.written);
    }
}

} // namespace
} // namespace zuna
