// A stream whose output a test reads back as bytes: open_memstream where the
// C library has it, a temporary file on Windows, whose C runtime has no
// memory streams.  Either way the stream is binary: the bytes read back are
// the bytes written, line ends included.
#pragma once

#include <cstddef>
#include <cstdio>

namespace mem_stream {

// Opens a stream for writing; on Close, *data receives a malloc'd copy of
// everything written (NUL-terminated, to be freed with free) and *size its
// length.  Returns null when no stream can be made.
FILE *Open(char **data, size_t *size);

// Flushes, fills *data and *size as given to Open, and closes the stream.
// Returns 0, or EOF when the text could not be read back (*data is then
// null and *size 0).
int Close(FILE *fp);

} // namespace mem_stream
