#pragma once
// One handle of the C library's converter (iconv) between two named encodings, kept open
// so the cost of opening it is paid once and not per field.  For stateless encodings only.
// On Windows (no iconv) the system's code page conversions stand in, with the names mapped
// to code page numbers (windows/IconvConverterWindows.cpp).

#ifndef _WIN32
#include <iconv.h>
#endif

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
#ifdef _WIN32
  bool ok() const { return from_code_page_ != 0 && to_code_page_ != 0; }
#else
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value.
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
#endif

  // Converts as much of [in, in + in_bytes) as it can, appending to out (at most out_factor
  // output bytes per input byte).  Returns the input bytes consumed; stops at the first
  // sequence it cannot convert.
  std::size_t Convert(const char* in, std::size_t in_bytes, std::string& out, std::size_t out_factor);

 private:
#ifdef _WIN32
  unsigned from_code_page_ = 0;  // 0: unknown; 65001 is UTF-8
  unsigned to_code_page_ = 0;
#else
  iconv_t handle_;
#endif
};

}  // namespace platform
