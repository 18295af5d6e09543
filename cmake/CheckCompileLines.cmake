# cmake -DCOMMANDS=compile_commands.json -DCHECKOUT=dir -P CheckCompileLines.cmake
# Fails if a definition on a compile line names the checkout. ccache makes the include and source
# paths it is given relative to the checkout, never a definition's value: such a source compiles
# again in every other clone, and its object holds this clone's path. Paths in the build tree go
# through nv_build_path.
if(NOT EXISTS "${COMMANDS}")
  message(FATAL_ERROR "no compile commands at ${COMMANDS}")
endif()
file(READ "${COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
# The checkout as a whole path: the name of its folder may well stand in a URL.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" checkout "${CHECKOUT}")
set(found 0)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON command GET "${commands}" ${i} command)
    string(JSON file GET "${commands}" ${i} file)
    separate_arguments(words UNIX_COMMAND "${command}")
    set(definition OFF)
    foreach(word IN LISTS words)
      if(definition OR word MATCHES "^-D.")
        if(word MATCHES "(^|[=\"' :])${checkout}(/|[\"' :]|$)")
          message(SEND_ERROR "${file}: ${word}")
          math(EXPR found "${found} + 1")
        endif()
      endif()
      set(definition OFF)
      if(word STREQUAL "-D")  # its definition is the next word
        set(definition ON)
      endif()
    endforeach()
  endforeach()
endif()
if(found GREATER 0)
  message(FATAL_ERROR "${found} definitions in ${count} compile lines name the checkout")
endif()
message(STATUS "${count} compile lines: no definition names the checkout")
