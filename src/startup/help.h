// The help screens, each beginning with a line end and ending in '$'.
#pragma once

extern const char mainHelpText[];
