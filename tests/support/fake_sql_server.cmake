list(APPEND SUPPORT_SOURCES fake_sql_server.cpp)
