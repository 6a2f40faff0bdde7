// Byte-stream I/O in one include: errors, the stream interfaces and their algorithms, the
// in-memory streams, the null streams, the buffered wrappers and the adapters.
//
//   #include "vrel/system/io/io.h"
//   VREL_TRY(vrel::io::copy(reader, writer));
#pragma once

#include "vrel/system/io/adapters.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/buffered/buf_reader.h"
#include "vrel/system/io/buffered/buf_writer.h"
#include "vrel/system/io/buffered/into_inner_error.h"
#include "vrel/system/io/buffered/line_writer.h"
#include "vrel/system/io/cursor.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/error_kind.h"
#include "vrel/system/io/byte_buffers.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/copy.h"
#include "vrel/system/io/null_streams.h"
#include "vrel/system/io/write.h"
