# The build stamp is fixed when the project is configured (scripts/test and scripts/run
# configure before every build).
string(TIMESTAMP ZUNA_BUILD_STAMP "%Y%m%d%H%M")
configure_file(${PROJECT_SOURCE_DIR}/foundation/build_stamp.cpp.in
               ${PROJECT_BINARY_DIR}/generated/build_stamp.cpp @ONLY)
