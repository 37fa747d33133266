// Placeholder until the battery gauge lands.
#include "view/battery.h"

int readBatteryLevel(void) { return 0; }
void drawBatteryGauge(SDL_Surface *) {}
