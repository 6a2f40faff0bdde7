# The libdw peer (elfutils, libdw-dev) of the benchmarks that resolve this program's own code:
# the library and the benchmark carry debug information (which changes no generated code).
find_path(DW_INCLUDE elfutils/libdwfl.h REQUIRED)
find_library(DW_LIB dw REQUIRED)
target_include_directories(${BENCH_TARGET} PRIVATE ${DW_INCLUDE})
target_link_libraries(${BENCH_TARGET} PRIVATE ${DW_LIB})
target_compile_options(${BENCH_TARGET} PRIVATE -g)
target_compile_options(vrel_objects PRIVATE -g)
