// Episodes: placeholder step until the episode scheduler lands; it leaves the display as it is.
#include "engine/episode.h"

Episode episode;

void Tick() {}
