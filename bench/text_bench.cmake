# The case conversion and UTF-16 peers: ICU's UTF-8 case mapping and UTF-16 to UTF-8
# conversion (libicu-dev).
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(${BENCH_TARGET} PRIVATE ICU::uc)
