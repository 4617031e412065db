#!/usr/bin/env bash
cd "$(dirname "$0")/../../ui" && npx vitest run
