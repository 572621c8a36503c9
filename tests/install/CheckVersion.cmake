cmake_minimum_required(VERSION 3.20)

# Checks that PROGRAM --version exits 0 and prints one line, "NAME VERSION", with the project's
# version.
# Run as: cmake -DPROGRAM=... -DVERSION=... -P CheckVersion.cmake

execute_process(COMMAND "${PROGRAM}" --version
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
get_filename_component(name "${PROGRAM}" NAME)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} --version exited with ${status}:\n${output}${errors}")
endif()
if(NOT output STREQUAL "${name} ${VERSION}\n")
    message(FATAL_ERROR "${name} --version printed \"${output}\", not \"${name} ${VERSION}\"")
endif()
message(STATUS "${name} --version: ${name} ${VERSION}")
