#include "cli/Walk.h"
