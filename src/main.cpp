// surveyline: records one survey line in the user's layer.  All work is done by
// basMain::Main, which is testable without a process of its own.
#include "driver/basMain.h"

int main(int argc, char** argv) { return basMain::RunProcess(argc, argv); }
