#!/usr/bin/env bash
# A short run of every device-description fuzz target (about 30 seconds in
# all); scripts/fuzz-long.sh runs them for longer.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bash "$root/scripts/fuzz-long.sh" 7
