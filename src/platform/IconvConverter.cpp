#include "platform/IconvConverter.h"

namespace platform {

IconvConverter::IconvConverter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}

IconvConverter::~IconvConverter() {
  if (ok()) iconv_close(handle_);
}

std::size_t IconvConverter::Convert(const char* in, std::size_t in_bytes, std::string& out,
                                    std::size_t out_factor) {
  iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // a fresh start: no shift state carried over
  const std::size_t start = out.size();
  out.resize(start + in_bytes * out_factor + 4);
  char* in_ptr = const_cast<char*>(in);
  std::size_t in_left = in_bytes;
  char* out_ptr = out.data() + start;
  std::size_t out_left = out.size() - start;
  iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left);
  out.resize(static_cast<std::size_t>(out_ptr - out.data()));
  return in_bytes - in_left;
}

}  // namespace platform
