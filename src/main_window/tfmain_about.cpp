// The About command.
#include "main_window/tfmain.h"

void TFMain::MOProgrammeClick() {}
