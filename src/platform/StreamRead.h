#pragma once
// Reads an input whole into fresh memory of the process, up to a limit, from a descriptor of
// any kind: an ordinary file, a pipe or FIFO, a terminal.  The bytes are a private copy, never
// a mapping of the file, so what the caller checks is what it later stores, and a file cut
// or rewritten meanwhile changes nothing (a mapping would see the new bytes, or fault).  The
// size is learnt while reading: nothing is read past the limit, and memory grows with the
// bytes that came, without a copy on the way.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/FileBuffer.h"
#include "platform/Status.h"

namespace platform {

struct StreamRead {
  std::optional<FileBuffer> bytes;  // everything up to the end; nothing on a failure
  bool too_large = false;           // more than the limit came: nothing kept
  Status failure;                   // the system's reason when neither (naming the file read
                                    // by name; the words alone for a descriptor)
};

// How long an input that gives nothing may stay silent before the caller is told, so that a
// FIFO without a writer or a terminal is never a silent wait.
inline constexpr int kQuietInputNoticeMs = 1000;

// Reads fd to its end.  size_hint_bytes: what the file holds by its size (0 when unknown),
// used only to size the memory.  A descriptor that is not an ordinary file is waited on with
// poll, and waiting (may be empty) is called once when it has given nothing for
// kQuietInputNoticeMs; fd may be non-blocking.
StreamRead ReadToEnd(int fd, bool ordinary_file, std::size_t size_hint_bytes, std::size_t limit_bytes,
                     const std::function<void()>& waiting);

}  // namespace platform
