cmake_minimum_required(VERSION 3.20)

# Checks that PROGRAM --help exits 0 with its usage on stdout, naming every option that SOURCE
# (the program's source files, separated by commas) compares an argument with, and no option that
# SOURCE lacks.
# Run as: cmake -DPROGRAM=... -DSOURCE=... -P CheckHelp.cmake

execute_process(COMMAND "${PROGRAM}" --help
    RESULT_VARIABLE status OUTPUT_VARIABLE help ERROR_VARIABLE errors)
get_filename_component(name "${PROGRAM}" NAME)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} --help exited with ${status}:\n${errors}")
endif()
if(NOT help MATCHES "^usage: ${name} ")
    message(FATAL_ERROR "${name} --help printed no usage line on stdout:\n${help}${errors}")
endif()

# The options in the code: string literals that are a whole option, such as "--dir" or "-h".
string(REPLACE "," ";" sources "${SOURCE}")
set(code)
foreach(source IN LISTS sources)
    file(READ "${source}" text)
    string(APPEND code "${text}")
endforeach()
string(REGEX MATCHALL "\"--?[a-z][a-z0-9-]*\"" literals "${code}")
string(REPLACE "\"" "" code_options "${literals}")
list(REMOVE_DUPLICATES code_options)
list(LENGTH code_options count)
if(count LESS 3)
    message(FATAL_ERROR "found only ${count} options in ${SOURCE}: ${code_options}")
endif()

# The options in the help text: words that start with one or two dashes. Every other character
# becomes a space first, brackets among them, which a CMake list would not split at.
string(REGEX REPLACE "[^A-Za-z0-9-]" " " words " ${help}")
string(REGEX MATCHALL " --?[a-z][a-z0-9-]*" words "${words}")
string(REPLACE " " "" help_options "${words}")
list(REMOVE_DUPLICATES help_options)

set(problems)
foreach(option IN LISTS code_options)
    if(NOT option IN_LIST help_options)
        string(APPEND problems "\n  ${option} is taken but not in the help")
    endif()
endforeach()
foreach(option IN LISTS help_options)
    if(NOT option IN_LIST code_options)
        string(APPEND problems "\n  ${option} is in the help but not taken")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "${name} --help and ${SOURCE} disagree:${problems}\n\n${help}")
endif()
message(STATUS "${name} --help names all ${count} options: ${code_options}")
