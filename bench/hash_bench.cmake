# The hashing peers: highwayhash's one-shot SipHash (header-only) and abseil's flat hash map.
find_package(absl REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE absl::flat_hash_map)
