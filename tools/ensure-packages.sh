# Sourced by the README's two commands: ensure_packages PKG... installs the Debian packages that
# are missing when run as root, and otherwise says in one line what to install and stops.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    case " ${missing[*]} " in *:i386*) dpkg --add-architecture i386 ;; esac
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    local arch=""
    case " ${missing[*]} " in *:i386*) arch="dpkg --add-architecture i386 && " ;; esac
    echo "missing packages; as root run: ${arch}apt-get update && apt-get install -y ${missing[*]}"
    exit 1
  fi
}
