# The ordered map's peer: abseil's B-tree map.
find_package(absl REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE absl::btree)
