#pragma once
// The plane-to-geographic conversion's messages, shown by whoever runs it: the conversion
// itself only returns its pass count and its fault.

#include <cstdint>

namespace basMain {

// Shows the non-convergence message, titled with the executable's name, when passes
// reached the iteration's last pass.
void ShowNoConvergence(int passes);

// Converts one point.  On success writes Lat, Lon, Conv and returns true.  On failure shows
// the failure's message titled with the executable's name, writes none of the outputs and
// returns false.  A conversion that does not converge shows its message first and goes on.
// A zone outside 1..19 converts from latitude 0, longitude 0.
bool SD0_TKXY2BL(double X, double Y, double& Lat, double& Lon, double& Conv, std::int32_t zone);

}  // namespace basMain
