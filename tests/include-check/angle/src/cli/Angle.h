#include <engine/Utf8.h>
