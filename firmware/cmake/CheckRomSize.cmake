# Fails the build when the assembled ROM is larger than LIMIT bytes, and removes it so that the
# next build assembles it again. Run with -DROM=<file> -DLIMIT=<bytes>.
file(SIZE "${ROM}" rom_size)
if(rom_size GREATER LIMIT)
    file(REMOVE "${ROM}")
    message(FATAL_ERROR "${ROM} is ${rom_size} bytes; the boot ROM holds ${LIMIT}")
endif()
