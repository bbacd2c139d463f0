# Fails unless the addon ADDON defines exactly one dynamic symbol,
# napi_register_module_v1. Run as: cmake -DADDON=path -P check_exports.cmake
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only "${ADDON}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ADDON}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "napi_register_module_v1")
  message(FATAL_ERROR "expected only napi_register_module_v1 exported, got: ${names}")
endif()
message(STATUS "exports: ${names}")
