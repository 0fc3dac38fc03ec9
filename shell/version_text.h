// The version text now lives with the reinstall launch.
#pragma once

#include "engine/launch/version_text.h"
