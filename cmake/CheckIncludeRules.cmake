# Checks which area may use which (run by ctest: cmake -DROOT=<source> -P):
# core, platform, service and cryptor use no Qt and no ui; platform uses no
# core and no service; cryptor uses none of the project's other areas.
# Inside ui/, the rooms stack one way (see ui_rooms below).
# Each include that breaks a rule is listed; any one fails the check.

set(rules
  "core|ui/ service/ tools/"
  "platform|ui/ service/ tools/ core/ cryptor/"
  "service|ui/ tools/"
  "cryptor|ui/ service/ tools/ core/ platform/")

# The rooms of ui/, lowest first: a room's files include their own room and
# the rooms below it, never one above. ui/main.cpp, over them all, may include
# any room; ui/res/ (the program that draws the pictures at build time)
# includes none. A folder of ui/ that is not listed here breaks the rule too,
# so that a new room has to take its place in the order.
set(ui_rooms base controls lists dialogs views frame startup)

# The C and C++ files under a folder.
function(source_files folder out)
  file(GLOB_RECURSE found ${folder}/*.h ${folder}/*.hpp ${folder}/*.cpp ${folder}/*.c)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# What a file includes: the names between the quotes or angle brackets.
function(include_targets file out)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  set(targets)
  foreach(line ${includes})
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
    list(APPEND targets "${CMAKE_MATCH_1}")
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

set(broken "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 area)
  list(GET parts 1 forbidden)
  string(REPLACE " " ";" forbidden "${forbidden}")
  source_files(${ROOT}/${area} files)
  foreach(file ${files})
    include_targets(${file} targets)
    foreach(target ${targets})
      set(bad "")
      if(target MATCHES "^Q[A-Za-z]" OR target MATCHES "^Qt")
        set(bad "Qt")
      endif()
      foreach(prefix ${forbidden})
        string(FIND "${target}" "${prefix}" at)
        if(at EQUAL 0)
          set(bad "${prefix}")
        endif()
      endforeach()
      if(bad)
        file(RELATIVE_PATH shown ${ROOT} ${file})
        string(APPEND broken "  ${shown}: ${target} (${area} may not use ${bad})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

# The highest room a file of ui/ may include, as an index into ui_rooms: -1
# for none; empty when the file lies in a folder that is not a room.
function(ui_level shown out)
  set(level "")
  if(shown MATCHES "^ui/[^/]+$")
    list(LENGTH ui_rooms level)
  elseif(shown MATCHES "^ui/res/")
    set(level -1)
  elseif(shown MATCHES "^ui/([^/]+)/")
    list(FIND ui_rooms "${CMAKE_MATCH_1}" level)
    if(level LESS 0)
      set(level "")
    endif()
  endif()
  set(${out} "${level}" PARENT_SCOPE)
endfunction()

source_files(${ROOT}/ui files)
foreach(file ${files})
  file(RELATIVE_PATH shown ${ROOT} ${file})
  ui_level("${shown}" level)
  if(level STREQUAL "")
    string(REGEX MATCH "^ui/[^/]+" folder "${shown}")
    string(APPEND broken "  ${shown}: ${folder}/ is not a room of ui/ (rooms: ${ui_rooms})\n")
    continue()
  endif()
  include_targets(${file} targets)
  foreach(target ${targets})
    if(NOT target MATCHES "^ui/([^/]+)/")
      continue()
    endif()
    set(used "${CMAKE_MATCH_1}")
    if(used STREQUAL "res")
      if(NOT shown MATCHES "^ui/res/")
        string(APPEND broken "  ${shown}: ${target} (only ui/res/ uses ui/res/)\n")
      endif()
      continue()
    endif()
    list(FIND ui_rooms "${used}" at)
    if(at LESS 0)
      string(APPEND broken "  ${shown}: ${target} (ui/${used}/ is not a room of ui/)\n")
    elseif(at GREATER level)
      string(APPEND broken "  ${shown}: ${target} (ui/${used}/ lies above this file's room)\n")
    endif()
  endforeach()
endforeach()

if(broken)
  message(FATAL_ERROR "Includes that break the area rules:\n${broken}")
endif()
message(STATUS "Every include keeps to the area rules.")
