#!/usr/bin/env bash
# Loads qdtool's bash completion and completes the last of the words given: the completions must
# be exactly the expected ones.   test-completion.sh COMPLETION "EXPECTED" WORD...
set -euo pipefail
completion=$1 expected=$2
shift 2
# shellcheck source=/dev/null
source "$completion"
COMP_WORDS=(qdtool "$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_qdtool
if [[ "${COMPREPLY[*]}" != "$expected" ]]; then
  echo "completing '$*': got '${COMPREPLY[*]}', expected '$expected'"
  exit 1
fi
echo "completing '$*': $expected"
