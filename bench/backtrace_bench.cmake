# The backtrace peer: libdw resolving the frames of the same stack walk.
include(${CMAKE_CURRENT_LIST_DIR}/support/libdw_peer.cmake)
