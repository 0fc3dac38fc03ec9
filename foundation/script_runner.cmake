list(APPEND FOUNDATION_SOURCES
  script_placeholders.cpp
  script_runner.cpp
  script_splitter.cpp
  worker_pool.cpp
)
