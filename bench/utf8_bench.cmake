# The UTF-8 validator's peer: simdjson's validate_utf8 (libsimdjson-dev).
find_package(simdjson REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE simdjson::simdjson)
