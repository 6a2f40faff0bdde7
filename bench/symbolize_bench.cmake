# The symbolization peer: libdw, in-process, resolving addresses of this benchmark's own binary.
include(${CMAKE_CURRENT_LIST_DIR}/support/libdw_peer.cmake)
