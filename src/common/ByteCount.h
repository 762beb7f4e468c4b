#pragma once
// How often one byte occurs in a text, counted eight bytes at a time: a large input's lines
// are counted before they are read, to size their room, and a byte at a time that pass took
// most of the parse's own time on a million lines.

#include <cstddef>
#include <string_view>

namespace bytecount {

std::size_t Count(std::string_view text, char byte);

}  // namespace bytecount
