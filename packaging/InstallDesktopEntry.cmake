# Writes the desktop entry at install time, when the final prefix is known, with Exec naming
# the installed launcher by its absolute path: a desktop session's PATH need not hold the
# prefix's bin folder. Set before it runs: VELK_DESKTOP_TEMPLATE, VELK_DESKTOP_BINDIR and
# VELK_DESKTOP_DATADIR (as given to GNUInstallDirs, relative to the prefix or absolute).

function(velk_full_install_path dir result)
    if(IS_ABSOLUTE "${dir}")
        set(${result} "${dir}" PARENT_SCOPE)
    else()
        set(${result} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

# The launcher's path as one argument of a desktop entry's Exec key: quoted when it holds a
# reserved character, with the quoting's own escapes, then the escapes of a string value.
function(velk_desktop_exec_argument path result)
    if(path MATCHES "[\n\r]")
        message(FATAL_ERROR "A desktop entry cannot name a program whose path has a line break: ${path}")
    endif()
    string(REPLACE "%" "%%" arg "${path}")
    if(arg MATCHES "[ \t'\"\\\\><~|&;$*?#()`]")
        string(REPLACE "\\" "\\\\\\\\" arg "${arg}")
        string(REPLACE "\"" "\\\\\"" arg "${arg}")
        string(REPLACE "`" "\\\\`" arg "${arg}")
        string(REPLACE "$" "\\\\$" arg "${arg}")
        set(arg "\"${arg}\"")
    endif()
    set(${result} "${arg}" PARENT_SCOPE)
endfunction()

velk_full_install_path("${VELK_DESKTOP_BINDIR}" bindir)
velk_full_install_path("${VELK_DESKTOP_DATADIR}" datadir)
velk_desktop_exec_argument("${bindir}/velk-launch" VELK_DESKTOP_EXEC)
set(entry "$ENV{DESTDIR}${datadir}/applications/velk.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${VELK_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
