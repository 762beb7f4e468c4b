#include "driver/SurveyLine.h"

#include <gtest/gtest.h>

#include "support/MessageLog.h"

namespace {

basMain::CommandLine Command(double x1, double y1, double x2, double y2) {
  basMain::CommandLine command;
  command.user = "a";
  command.start = {"4B241", x1, y1};
  command.end = {"4B242", x2, y2};
  return command;
}

TEST(SurveyLine, ExampleAttributeString) {
  const basMain::SurveyLine line =
      basMain::ComputeSurveyLine(Command(-66636.019, -37586.362, -66645.173, -37534.481), "a");
  EXPECT_EQ(line.failed, "");
  const std::string& text = line.attributes;
  EXPECT_EQ(text.rfind("MOUZU=ID=4B241_4B242\tS_KIJYUN=4B241\tS_HEIKIN=100.00640501", 0), 0u) << text;
  EXPECT_NE(text.find("\tE_KIJYUN=4B242\tE_HEIKIN=280.0064045"), std::string::npos) << text;
  EXPECT_NE(text.find("\tHENCYO=52.682\tKYUMEN=52.687\tUSER=a"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 7), "\tUSER=a");
  EXPECT_NEAR(line.start_angle_deg, 100.006405013, 1e-9);
  EXPECT_NEAR(line.end_angle_deg, 280.006404528, 1e-9);
  ASSERT_EQ(line.geographic.Count(), 2);
  EXPECT_NEAR(line.geographic.Item(1).Y, 35.39865486, 5e-9);
  EXPECT_NEAR(line.geographic.Item(1).X, 136.75287666, 5e-9);
}

TEST(SurveyLine, EqualPointsGiveZeroTexts) {
  const basMain::SurveyLine line = basMain::ComputeSurveyLine(Command(10, 20, 10, 20), "a");
  EXPECT_NE(line.attributes.find("\tHENCYO=0\tKYUMEN=0\t"), std::string::npos) << line.attributes;
  EXPECT_NE(line.attributes.find("S_HEIKIN=0\t"), std::string::npos) << line.attributes;
}

TEST(SurveyLine, FailedConversionIsNamedAndBothConversionsRun) {
  testsupport::MessageLog log;
  const basMain::SurveyLine line = basMain::ComputeSurveyLine(Command(1e308, 0, -1e308, 0), "a");
  EXPECT_NE(line.failed.find("conversion of the start point"), std::string::npos) << line.failed;
  EXPECT_NE(line.failed.find("conversion of the end point"), std::string::npos) << line.failed;
  EXPECT_EQ(log.messages.size(), 2u);
}

}  // namespace
