# Configures SOURCE twice with GoogleTest hidden from find_package, in
# folders below WORK: with PACKSPAN_TESTS=ON it must fail and name the
# Debian package, with PACKSPAN_TESTS=OFF (the build of an install as a
# dependency, and of the prebuilt addons) it must succeed. Run as:
# cmake -DSOURCE=dir -DWORK=dir -DGENERATOR=name -DCXX=path
#       -DNODE_API_INCLUDE_DIR=dir -P check_configure_without_gtest.cmake
function(configure tests result output)
  set(dir "${WORK}/tests-${tests}")
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${dir}" -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
            "-DNODE_API_INCLUDE_DIR=${NODE_API_INCLUDE_DIR}" -DPACKSPAN_TESTS=${tests}
            -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} "${rc}" PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

configure(ON rc out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the configure with PACKSPAN_TESTS=ON and no GoogleTest succeeded:\n${out}")
endif()
if(NOT out MATCHES "libgtest-dev")
  message(FATAL_ERROR "the failed configure does not name libgtest-dev:\n${out}")
endif()
configure(OFF rc out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the configure with PACKSPAN_TESTS=OFF failed without GoogleTest:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "without GoogleTest: the tests stop the configure, the addons alone configure")
