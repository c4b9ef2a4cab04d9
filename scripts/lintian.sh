#!/usr/bin/env bash
# Runs lintian on the given packages and fails on any error or warning that
# is not overridden (each override in debian/*.lintian-overrides says why).
set -euo pipefail
lintian --fail-on error,warning --display-level '>=info' "$@"
