// Fixture for the include check: not even an engine test may do this.
#include "host/driver/drive_flow.hpp"
