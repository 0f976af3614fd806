# The record that lets scripts/setup.sh skip building the module: what the module build reads,
# as lines "<what> <state>". Sourced from the repository root, whose files are the sources; the
# functions only read, so tests call them on a small tree of their own.
#
#   deps <hash>              the packages and interpreter it is built with (setup.sh's record)
#   sources <hash>           every file of the build's sources: name, size, time of change
#   setting NAME=VALUE       each build setting of the environment that is set (see below)
#   compiler PATH...         the C++ compiler as PATH resolves it
#   installed NAME SIZE TIME the module's files in .venv, "installed nothing" when it is gone

# What the build reads from the environment. CMake: the compiler and its flags (CC and CFLAGS
# only take effect once a C compiler is enabled, but cost nothing to record), DESTDIR, the roots of
# the packages found (<Package>_ROOT and _DIR, any case), and every CMAKE_* setting;
# scikit-build-core: CMAKE_ARGS, CMAKE_GENERATOR and the other CMAKE_* it reads, every SKBUILD_*
# setting and PIP_CONFIG_SETTINGS (the same settings through pip), _PYTHON_HOST_PLATFORM, and
# SETUPTOOLS_EXT_SUFFIX (the module's file name, also read by pybind11); pkg-config's search path
# (FindOpenSSL asks it); g++'s search paths. CMake never reads CPPFLAGS.
kordune_build_setting_names=(
  CC CXX CFLAGS CXXFLAGS LDFLAGS DESTDIR OPENSSL_ROOT_DIR
  PIP_CONFIG_SETTINGS _PYTHON_HOST_PLATFORM SETUPTOOLS_EXT_SUFFIX
  PKG_CONFIG PKG_CONFIG_PATH PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR
  CPATH CPLUS_INCLUDE_PATH LIBRARY_PATH COMPILER_PATH GCC_EXEC_PREFIX
)
# The packages the build finds (CMakeLists.txt, src/python), for their <Package>_ROOT and _DIR.
kordune_build_packages='ZLIB|OPENSSL|ICU|FMT|NLOHMANN_JSON|THREADS|PYTHON|PYTHON3|PYBIND11|PKGCONFIG'
# CMAKE_* and SKBUILD_* settings that change only how many jobs run or what is printed
# (SKBUILD_MESSAGES_* too).
kordune_build_output_settings=(
  CMAKE_BUILD_PARALLEL_LEVEL CMAKE_INSTALL_PARALLEL_LEVEL CMAKE_COLOR_DIAGNOSTICS CMAKE_NO_VERBOSE
  CMAKE_FASTBUILD_VERBOSE_GENERATOR SKBUILD_BUILD_VERBOSE SKBUILD_CMAKE_VERBOSE
  SKBUILD_LOGGING_LEVEL
)

# The files and folders the module build reads (tests/work is part of every build).
kordune_module_source_paths=(
  CMakeLists.txt pyproject.toml LICENSE README.md cmake data src tools tests/work
)

# Whether the environment variable NAME changes the module build.
kordune_is_build_setting() {
  local name=$1 upper=${1^^} skip
  for skip in "${kordune_build_output_settings[@]}"; do
    [ "$name" = "$skip" ] && return 1
  done
  case "$name" in
    SKBUILD_MESSAGES_*) return 1 ;;
    CMAKE_* | SKBUILD_*) return 0 ;;
  esac
  [[ " ${kordune_build_setting_names[*]} " == *" $name "* ]] && return 0
  [[ $upper =~ ^($kordune_build_packages)_(ROOT|DIR)$ ]]
}

# "setting NAME=VALUE" for each build setting that is exported, in name order; the value quoted
# so that it stays on one line.
kordune_build_settings() {
  local name
  while read -r name; do
    kordune_is_build_setting "$name" && printf 'setting %s=%q\n' "$name" "${!name}"
  done < <(compgen -e | LC_ALL=C sort)
  return 0
}

# "compiler" and the files the words of the C++ compiler command resolve to on PATH, up to its
# first flag: $CXX, else the one the interpreter's build settings name (DEFAULT_CXX, what
# scikit-build-core passes then). A PATH that puts another g++ first builds again.
kordune_compiler() {
  local words word found line=compiler
  read -ra words <<<"${CXX:-$1}"
  for word in "${words[@]}"; do
    [[ $word == -* ]] && break
    if found=$(type -P "$word"); then
      line+=" $(readlink -f "$found")"
    else
      line+=" $word(not found)"
    fi
  done
  echo "$line"
}

# "sources" and a hash of the name, size and time of change of every source file.
kordune_module_sources() {
  local hash
  hash=$(find "${kordune_module_source_paths[@]}" -name __pycache__ -prune -o -type f \
           -printf '%p %s %T@\n' | LC_ALL=C sort | sha256sum)
  echo "sources ${hash%% *}"
}

# "installed" lines for the module's files in the environment VENV: the extension module and
# pip's list of what it installed, by name, size and time. "installed nothing" when there is no
# module, after `pip uninstall kordune` for one.
kordune_installed_module() {
  local venv=$1 listing
  listing=$(find "$venv"/lib/python3*/site-packages -maxdepth 2 \
              \( -path '*/site-packages/_kordune*' -o -path '*/kordune-*.dist-info/RECORD' \) \
              -printf 'installed %P %s %T@\n' 2>/dev/null | LC_ALL=C sort || true)
  if grep -q '^installed _kordune' <<<"$listing"; then
    echo "$listing"
  else
    echo "installed nothing"
  fi
}

# The record's lines as things are now: DEPS is setup.sh's record of the packages, VENV the
# environment and DEFAULT_CXX the compiler the interpreter names.
kordune_module_state() {
  echo "deps $1"
  kordune_module_sources
  kordune_build_settings
  kordune_compiler "$3"
  kordune_installed_module "$2"
}

# What differs between the record in the file RECORD and the state STATE, in a few words;
# nothing when the module is up to date.
kordune_module_change() {
  local record=$1 state=$2 line what=() settings=()
  if [ ! -f "$record" ]; then
    echo "not built yet"
    return 0
  fi
  if grep -qx 'installed nothing' <<<"$state"; then
    echo "the module is not installed in .venv"
    return 0
  fi
  while read -r line; do
    case "$line" in
      deps\ *) what+=("the packages it is built with changed") ;;
      sources\ *) what+=("a source file changed") ;;
      setting\ *) line=${line#setting }; settings+=("${line%%=*}") ;;
      compiler\ *) what+=("the C++ compiler on PATH changed") ;;
      installed\ *) what+=("the module in .venv was removed or replaced") ;;
      ?*) what+=("the record's format changed") ;;
    esac
  done < <(LC_ALL=C comm -3 <(LC_ALL=C sort "$record") <(LC_ALL=C sort <<<"$state") |
             sed 's/^\t//' | sort -u)
  if [ ${#settings[@]} -gt 0 ]; then
    what+=("$(printf '%s\n' "${settings[@]}" | sort -u | paste -sd, - | sed 's/,/, /g') changed")
  fi
  [ ${#what[@]} -eq 0 ] || printf '%s\n' "${what[@]}" | sort -u | paste -sd';' - | sed 's/;/; /g'
}
