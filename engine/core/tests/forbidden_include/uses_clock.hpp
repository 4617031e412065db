#pragma once
// Fixture for the include check: an engine header must not do this.
#include <chrono>
