# The float peers: double-conversion (shortest formatting, same algorithm family) and
# fast_float (parsing, header-only).
target_link_libraries(${BENCH_TARGET} PRIVATE double-conversion)
