# SPDX-License-Identifier: MIT
# Fails when a shared object calls a C++ runtime function that can throw:
# anything of the C++ runtime it imports besides the nothrow forms of
# operator new, operator delete, the guards of function-local statics and
# the personality routine. With none of them, no exception can start inside
# the library, so none can cross its C interface.
# Arguments: -DNM=<nm> -DLIB=<shared object>
execute_process(COMMAND ${NM} -D --undefined-only ${LIB}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(throwing)
foreach(line ${lines})
  if(NOT line MATCHES "^ *[A-Za-z] +([^ @]+)")
    continue()
  endif()
  set(sym ${CMAKE_MATCH_1})
  if(sym MATCHES "^_Zn[wa]" AND sym MATCHES "RKSt9nothrow_t$")
    continue()  # operator new (std::nothrow)
  endif()
  if(sym MATCHES "^_Zd[la]Pv")
    continue()  # operator delete
  endif()
  if(sym MATCHES "^_Z" OR sym MATCHES "^__cxa_(throw|rethrow|allocate_exception|bad_)")
    list(APPEND throwing ${sym})
  endif()
endforeach()
if(throwing)
  message(FATAL_ERROR "${LIB} imports functions that can throw: ${throwing}")
endif()
message(STATUS "no throwing function imported by ${LIB}")
