# Fails when a source file includes a header of a component that it may not use: one of a higher
# layer, or another component of its own layer. Run as a script:
#   cmake -DSOURCE_DIR=<repo> -DLAYERS=<layer>,<layer>,... -P CheckLayering.cmake
# where a layer is one component directory or several joined by "+", lowest layer first.
# Includes that name no component (third-party headers, bench/) are not checked.

string(REPLACE "," ";" layers "${LAYERS}")
set(components "")
set(level 0)
foreach(layer ${layers})
  string(REPLACE "+" ";" members "${layer}")
  foreach(member ${members})
    list(APPEND components ${member})
    set(level_of_${member} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

# The component a repository-relative path lies in: the longest component directory that prefixes it.
function(component_of path out)
  set(best "")
  foreach(component ${components})
    string(LENGTH "${component}" length)
    string(LENGTH "${best}" best_length)
    if(length GREATER best_length)
      string(FIND "${path}" "${component}/" at)
      if(at EQUAL 0)
        set(best ${component})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(violations "")
foreach(component ${components})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${component}/*.h ${SOURCE_DIR}/${component}/*.cpp)
  foreach(source ${sources})
    component_of(${source} owner)
    if(NOT owner STREQUAL component)
      continue()  # a file of a component nested in this one
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      component_of(${header} used)
      if(used STREQUAL "" OR used STREQUAL owner)
        continue()
      endif()
      if(level_of_${used} GREATER level_of_${owner} OR level_of_${used} EQUAL level_of_${owner})
        string(APPEND violations "  ${source} (${owner}) includes ${header} (${used})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "includes against the layering:\n${violations}")
endif()
list(LENGTH components count)
message(STATUS "layering: ${count} components checked")
