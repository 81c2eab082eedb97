# Shared by run.sh and test.sh: install what is missing, then configure and build.
# Sourced, not run.

# What building and running the program needs (run.sh).
PESAGEM_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6sql6-psql libgl-dev
  postgresql postgresql-client libpq-dev
  util-linux xauth
)
# What the tests, the fuzzing, the format check, the report's picture and the package add
# (test.sh, bench.sh, package.sh).
PESAGEM_TEST_PACKAGES=(
  libgtest-dev
  dpkg-dev file binutils
  poppler-utils
  clang libclang-rt-14-dev clang-format
)

# pesagem_install_missing [run]: with "run", only what running needs; otherwise everything.
pesagem_install_missing() {
  local wanted=("${PESAGEM_RUN_PACKAGES[@]}")
  [ "${1:-}" = run ] || wanted+=("${PESAGEM_TEST_PACKAGES[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Faltam pacotes do sistema: ${missing[*]}. Instale-os como root (apt-get install ${missing[*]})." >&2
    exit 1
  fi
  echo "Instalando: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # The Debian package creates a cluster of its own and may start it; the module uses
  # private clusters only, so that one is left alone.
}

# pesagem_build BUILD_DIR [cmake options...]
pesagem_build() {
  local dir=$1; shift
  # Configured every time, so that changed options are taken; with Ninja it is cheap.
  cmake -S "$PESAGEM_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
