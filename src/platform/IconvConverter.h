#pragma once
// One handle of the C library's converter (iconv) between two named encodings, kept open
// so the cost of opening it is paid once and not per field.  For stateless encodings only.

#include <iconv.h>

#include <cstddef>
#include <string>

namespace platform {

class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from);
  ~IconvConverter();
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // False when the C library has no converter between the two encodings.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value.
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [in, in + in_bytes) as it can, appending to out (at most out_factor
  // output bytes per input byte).  Returns the input bytes consumed; stops at the first
  // sequence it cannot convert.
  std::size_t Convert(const char* in, std::size_t in_bytes, std::string& out, std::size_t out_factor);

 private:
  iconv_t handle_;
};

}  // namespace platform
