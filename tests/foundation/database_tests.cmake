list(APPEND FOUNDATION_TEST_SOURCES
  connection_routines_test.cpp
  fake_sql_server_test.cpp
  odbc_batch_test.cpp
  odbc_connection_test.cpp
  sql_helpers_test.cpp
)
