list(APPEND FOUNDATION_TEST_SOURCES
  script_placeholders_test.cpp
  script_runner_test.cpp
  script_splitter_test.cpp
  worker_pool_test.cpp
)
