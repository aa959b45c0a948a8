# Sourced by the build scripts after they set $root (and $build): the extra
# arguments of their cmake configure step, in the array `launcher`.
launcher=()
# A new build folder is generated for Ninja when it is installed: it keeps
# both cores busy across the many small test targets. A folder made before
# keeps the generator it was made with.
if [ -n "${build:-}" ] && [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  launcher+=(-G Ninja)
fi
# Compile through ccache when it is installed, so a second build of the same
# sources is quick.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=1
  launcher+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
