#include <string>

#include "engine/Utf8.h"
#include "l10n/Localized.h"
#include "prefs/Preferences.h"
