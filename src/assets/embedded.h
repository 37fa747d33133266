// The asset files as constant byte blocks; the build generates their definitions.
#ifndef CAROUSEL_EMBEDDED_H
#define CAROUSEL_EMBEDDED_H

struct EmbeddedBlock {
    const unsigned char *bytes;
    int length;
};

extern const EmbeddedBlock embeddedBrowserBackground;
extern const EmbeddedBlock embeddedTitleCard;
extern const EmbeddedBlock embeddedBatteryEmpty;
extern const EmbeddedBlock embeddedBatteryHalf;
extern const EmbeddedBlock embeddedBatteryFull;
extern const EmbeddedBlock embeddedBatteryExternal;
extern const EmbeddedBlock embeddedDefaultIcon;
extern const EmbeddedBlock embeddedFont;

#endif
