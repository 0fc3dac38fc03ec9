// The launch's view of the reinstall run: which databases pass the gates unasked.
#include "shell/launch_run_parts.h"

#include "tests/support/fake_sql_server.h"
#include "tests/support/test_context.h"

#include <gtest/gtest.h>

namespace zuna {
namespace {

using test::FakeAnswer;

} // namespace
} // namespace zuna
