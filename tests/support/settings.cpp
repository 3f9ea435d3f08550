// The build settings of the test programs: a normal run with the default
// author settings.
#include "core/globals.h"

const int32_t MAKETYPE = 0;
const char* const AUTHOR_NAME = "Test Author";
const char* const AUTHOR_CONTACT = "test@example.org";
const char* const AUTHOR_CLOSING = "Made for the tests";
const char* const AUTHOR_WEB = "https://example.org/test";
