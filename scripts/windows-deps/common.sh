# Shared by scripts/install-deps, fetch-sources, build-prefix and the Windows test stage.
# The Windows build's third-party pieces (Debian's source packages and the prefix built from
# them) live in the user's cache folder beside ccache's, so they outlive the temporary HOME and
# XDG folders that scripts/test gives the tests: it keeps CCACHE_DIR, and this follows it.

# The source packages the Windows build takes from Debian (SDL2, Dear ImGui, hidapi, fmt).
nv_windows_source_packages=(libsdl2 imgui hidapi fmtlib)

nv_windows_deps_dir() {
  local ccache_dir=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
  printf '%s/nuvik-windows-deps\n' "$(dirname "$ccache_dir")"
}
