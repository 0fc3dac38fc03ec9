list(APPEND FOUNDATION_SOURCES
  notifying_connection.cpp
  script_placeholders.cpp
  script_runner.cpp
  script_splitter.cpp
  worker_pool.cpp
)
