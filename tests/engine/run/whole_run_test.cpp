// One product database reinstalled from the lock to its release, in the shell's order,
// against the fixtures; the transcript is compared with the reviewed golden file.
#include "engine/objects/deployment.h"
#include "engine/run/database_settings.h"
#include "engine/run/install_restore.h"
#include "engine/run/reinstall_lock.h"
#include "engine/run/reinstall_run.h"
#include "tests/engine/run/run_fixture.h"
#include "tests/engine/transcript.h"
#include "foundation/trace_log.h"

#include <chrono>
#include <memory>

namespace zuna::engine::test {

namespace {

class WholeRunTest : public RunTest {};

TEST_F(WholeRunTest, OneDatabaseFromLockToRelease)
{
    prepareWholeRun();
    Transcript transcript(server, t);
    transcript.abbreviate(std::string(staleLockRule()), "stale lock rule");
    transcript.abbreviate(std::string(lockCreateStatement()), "lock create");

    ASSERT_TRUE(runWholeSequence());
    EXPECT_FALSE(lock->exists);
    EXPECT_FALSE(ctx.state.FBylaChyba) << ctx.state.FBylaChybaText;
    ASSERT_EQ(ctx.state.runRecord.databases.size(), 1u);
    EXPECT_EQ(ctx.state.runRecord.databases[0].outcome, DatabaseOutcome::Reinstalled);
    EXPECT_EQ(ctx.state.runRecord.errorReports, 0);

    std::string text = transcript.text();
    const std::string folder = t.dir.path().string();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "<program folder>");
    expectGolden("whole_run.txt", text);
}

} // namespace

} // namespace zuna::engine::test
