# Checks which area may use which (run by ctest: cmake -DROOT=<source> -P):
# core, platform, service and cryptor use no Qt and no ui; platform uses no
# core and no service; cryptor uses none of the project's other areas.
# Each include that breaks a rule is listed; any one fails the check.

set(rules
  "core|ui/ service/ tools/"
  "platform|ui/ service/ tools/ core/ cryptor/"
  "service|ui/ tools/"
  "cryptor|ui/ service/ tools/ core/ platform/")

set(broken "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 area)
  list(GET parts 1 forbidden)
  string(REPLACE " " ";" forbidden "${forbidden}")
  file(GLOB_RECURSE files ${ROOT}/${area}/*.h ${ROOT}/${area}/*.hpp ${ROOT}/${area}/*.cpp ${ROOT}/${area}/*.c)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
      set(target "${CMAKE_MATCH_1}")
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

if(broken)
  message(FATAL_ERROR "Includes that break the area rules:\n${broken}")
endif()
message(STATUS "Every include keeps to the area rules.")
