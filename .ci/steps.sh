# Sourced by the CI stages: step NAME prints the step's name and the time of the one before it (a bare step
# ends the last one), with the stage's name (STAGE) in front; installed PACKAGE tells whether dpkg has it;
# install_missing PACKAGE... installs those it lacks, without their recommended packages.
step_started=$(date +%s)
step() {
  local now
  now=$(date +%s)
  if [ -n "${step_name:-}" ]; then echo "$STAGE: $step_name took $(( now - step_started )) s"; fi
  step_name=${1:-}
  step_started=$now
  if [ -n "$step_name" ]; then echo "== $STAGE: $step_name"; fi
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }

install_missing() {
  local need=() pkg
  for pkg in "$@"; do
    installed "$pkg" || need+=("$pkg")
  done
  if [ ${#need[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
  fi
}
