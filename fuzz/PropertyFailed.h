#pragma once
// How a fuzz target reports a broken property: libFuzzer records the input as a crash.

namespace test::fuzz {

// Prints which property broke and aborts.
[[noreturn]] void PropertyFailed(const char* what);

}  // namespace test::fuzz
