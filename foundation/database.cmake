# Connections: connection strings and hooks, the ODBC backend, the SQL helpers.
list(APPEND FOUNDATION_SOURCES
  connection_routines.cpp
  odbc_batch.cpp
  odbc_connection.cpp
  odbc_handles.cpp
  odbc_settings.cpp
  odbc_text.cpp
  sql_helpers.cpp
)
if(WIN32)
  list(APPEND FOUNDATION_SOURCES local_ip_win.cpp)
  list(APPEND FOUNDATION_PRIVATE_LIBS iphlpapi ws2_32)
else()
  list(APPEND FOUNDATION_SOURCES local_ip_posix.cpp)
endif()
list(APPEND FOUNDATION_PRIVATE_LIBS ODBC::ODBC)
