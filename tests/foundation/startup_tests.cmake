list(APPEND FOUNDATION_TEST_SOURCES startup_test.cpp)
