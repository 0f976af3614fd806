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
# take effect only once the build enables C, but keep the record true when it does), DESTDIR, the
# roots of the packages found (<Package>_ROOT and _DIR, any case), and every CMAKE_* setting;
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
kordune_build_packages=(
  ZLIB OPENSSL ICU FMT NLOHMANN_JSON THREADS PYTHON PYTHON3 PYBIND11 PKGCONFIG
)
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
  local package
  for package in "${kordune_build_packages[@]}"; do
    [[ $upper == "${package}_ROOT" || $upper == "${package}_DIR" ]] && return 0
  done
  return 1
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

# Writes the record RECORD after a build: the state STATE as the build started (its sources and
# settings) and the module as pip left it in the environment VENV.
kordune_write_module_record() {
  { grep -v '^installed ' <<<"$2"; kordune_installed_module "$3"; } >"$1"
}

# The parts of the state STATE that differ from the record in the file RECORD, one a line:
# "new" (no record), "deps", "sources", "setting NAME", "compiler", "installed" (the module is
# gone or was replaced) or "format". Nothing when the module is up to date.
kordune_module_changes() {
  local record=$1 state=$2 line
  if [ ! -f "$record" ]; then
    echo new
    return 0
  fi
  {
    grep -qx 'installed nothing' <<<"$state" && echo installed
    while read -r line; do
      case "$line" in
        deps\ * | sources\ * | compiler\ * | installed\ *) echo "${line%% *}" ;;
        setting\ *) line=${line#setting }; echo "setting ${line%%=*}" ;;
        ?*) echo format ;;
      esac
    done < <(LC_ALL=C comm -3 <(LC_ALL=C sort "$record") <(LC_ALL=C sort <<<"$state") |
               sed 's/^\t//')
  } | LC_ALL=C sort -u
}

# The changes CHANGES (kordune_module_changes) in a few words.
kordune_describe_changes() {
  local change what=() settings=()
  while read -r change; do
    case "$change" in
      new) what+=("not built yet") ;;
      deps) what+=("the set-up or the packages it builds with changed") ;;
      sources) what+=("a source file changed") ;;
      setting\ *) settings+=("${change#setting }") ;;
      compiler) what+=("the C++ compiler on PATH changed") ;;
      installed) what+=("the module in .venv is gone or was replaced") ;;
      format) what+=("the record of the last build is of another kind") ;;
    esac
  done <<<"$1"
  if [ ${#settings[@]} -gt 0 ]; then
    what+=("$(printf '%s\n' "${settings[@]}" | paste -sd, - | sed 's/,/, /g') changed")
  fi
  printf '%s\n' "${what[@]}" | paste -sd';' - | sed 's/;/; /g'
}

# Whether the changes CHANGES need CMake to configure afresh (all but a changed source file or a
# removed module do): CMake keeps the flags, compiler and package locations of its first run in
# its cache (CXXFLAGS, for one, is read only then), so a changed setting would not take effect
# and one removed would stay. Files whose compile command is unchanged are not compiled again.
kordune_configure_afresh() {
  grep -qE '^(new|deps|setting .*|compiler|format)$' <<<"$1"
}
