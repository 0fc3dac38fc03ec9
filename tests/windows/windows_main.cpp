// Main of the Windows tests: a child role when asked for one, else GoogleTest.
#include "tests/windows/child_role.h"

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    if (auto code = zuna::test::runChildRole(argc, argv))
        return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
