// The saver's tick: the period of its timer, whose every message renders one frame.
#pragma once

constexpr int kTickMilliseconds = 30;
