#include "driver/ConversionMessages.h"

#include "platform/Messages.h"
#include "platform/Process.h"
#include "survey/PlaneToGeographic.h"

namespace basMain {

void ShowNoConvergence(int passes) {
  if (!survey::ReachedLastPass(passes)) return;
  platform::ShowMessage(survey::kNoConvergenceMessage, platform::ExecutableName(),
                        platform::MessageIcon::kNone);
}

bool SD0_TKXY2BL(double X, double Y, double& Lat, double& Lon, double& Conv, std::int32_t zone) {
  const survey::PointConversion conversion = survey::ConvertPlaneToGeographic(X, Y, zone);
  ShowNoConvergence(conversion.point.passes);
  if (conversion.fault) {
    platform::ShowMessage(survey::ConversionFailureMessage(survey::SurveyError(*conversion.fault)),
                          platform::ExecutableName(), platform::MessageIcon::kNone);
    return false;
  }
  // Written only once all three are formed: a failure leaves the caller's values intact.
  Lat = conversion.point.Lat;
  Lon = conversion.point.Lon;
  Conv = conversion.point.Conv;
  return true;
}

}  // namespace basMain
